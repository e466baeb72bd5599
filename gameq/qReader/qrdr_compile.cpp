// The compiled form's writer, the canonical dump and tree comparison: what
// the data tools need, and what shows that both forms read the same.
#include <cstdio>
#include <cstring>

#include "qrdr.h"
#include "qutl_qar.h"

namespace {

// Turns a reader tree into three results: compiled bytes, a readable dump and an equality answer.
// Each of the public functions walks the tree recursively, starting list items at index 1 because
// element 0 holds the array size. The compiled bytes are written in the order readNode takes them
// back: a type word, a second word, then any text or items.
void put32(std::vector<uint8_t>* out, uint32_t v) {
  uint8_t b[4];
  qUtlPutLE32(b, v);
  out->insert(out->end(), b, b + 4);
}

// The root is at depth 0 and a node at depth 256 is still accepted. A failure deep in the tree
// stops the whole walk, but the bytes appended before it stay in out.
bool compile(const QRdrNode* node, std::vector<uint8_t>* out, int depth) {
  if (depth > kQRdrNestMax) return false;
  switch (node->type) {
    case kQRdrInt:
      put32(out, kQRdrInt);
      put32(out, static_cast<uint32_t>(node->value.i));
      return true;
    case kQRdrFloat: {
      uint32_t bits;
      std::memcpy(&bits, &node->value.f, 4);
      put32(out, kQRdrFloat);
      put32(out, bits);
      return true;
    }
    case kQRdrString: {
      // The length excludes the terminator, which the reader supplies again; no padding follows,
      // so "ab" takes 8 + 2 = 10 bytes. A null string is written as an empty one.
      size_t n = node->value.s ? std::strlen(node->value.s) : 0;
      put32(out, kQRdrString);
      put32(out, static_cast<uint32_t>(n));
      if (n) out->insert(out->end(), node->value.s, node->value.s + n);
      return true;
    }
    case kQRdrList: {
      // The count includes element 0, which is not itself written, so an empty list stores 1. The
      // list (a 5) stores 3 and takes 8 + 9 + 8 = 25 bytes.
      int32_t count = node->value.list ? qRdrListSize(node) : 1;
      put32(out, kQRdrList);
      put32(out, static_cast<uint32_t>(count));
      for (int32_t i = 1; i < count; ++i)
        if (!compile(&node->value.list[i], out, depth + 1)) return false;
      return true;
    }
    default:
      return false;
  }
}

void dumpText(std::string* out, const char* s) {
  out->push_back('"');
  // Bytes are read as unsigned so that those from 0x80 up reach the hex branch and print as two
  // digits.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); p && *p; ++p) {
    if (*p == '\\' || *p == '"') {
      out->push_back('\\');
      out->push_back(static_cast<char>(*p));
    } else if (*p < 0x20 || *p >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", *p);
      *out += hex;
    } else {
      out->push_back(static_cast<char>(*p));
    }
  }
  out->push_back('"');
}

void dump(const QRdrNode* node, int depth, std::string* out) {
  char line[64];
  switch (node->type) {
    case kQRdrInt:
      std::snprintf(line, sizeof line, "%d int %d\n", depth, node->value.i);
      *out += line;
      break;
    case kQRdrFloat:
      // Nine significant digits are enough to tell any two different finite floats apart.
      std::snprintf(line, sizeof line, "%d float %.9g\n", depth, static_cast<double>(node->value.f));
      *out += line;
      break;
    case kQRdrString:
      std::snprintf(line, sizeof line, "%d string ", depth);
      *out += line;
      dumpText(out, node->value.s);
      out->push_back('\n');
      break;
    case kQRdrList: {
      int32_t count = node->value.list ? qRdrListSize(node) : 1;
      // Shows items without element 0: (a 5) at the root prints "0 list 2", then its items at
      // depth 1.
      std::snprintf(line, sizeof line, "%d list %d\n", depth, count - 1);
      *out += line;
      for (int32_t i = 1; i < count; ++i) dump(&node->value.list[i], depth + 1, out);
      break;
    }
    default:
      std::snprintf(line, sizeof line, "%d unknown %d\n", depth, node->type);
      *out += line;
      break;
  }
}

}  // namespace

bool qRdrCompile(const QRdrNode* root, std::vector<uint8_t>* out) {
  return root && out && compile(root, out, 0);
}

std::string qRdrDump(const QRdrNode* root) {
  std::string out;
  if (root) dump(root, 0, &out);
  return out;
}

bool qRdrEqual(const QRdrNode* a, const QRdrNode* b) {
  if (!a || !b) return a == b;
  if (a->type != b->type) return false;
  switch (a->type) {
    case kQRdrInt:
      return a->value.i == b->value.i;
    case kQRdrFloat:
      // Compares bits, not values: 0.0 and -0.0 differ, while a NaN equals an identical NaN.
      return std::memcmp(&a->value.f, &b->value.f, 4) == 0;
    case kQRdrString:
      return std::strcmp(a->value.s ? a->value.s : "", b->value.s ? b->value.s : "") == 0;
    case kQRdrList: {
      int32_t n = qRdrListSize(a);
      // Equal sizes are required before the loop, which indexes both arrays with one bound.
      if (n != qRdrListSize(b)) return false;
      for (int32_t i = 1; i < n; ++i)
        if (!qRdrEqual(&a->value.list[i], &b->value.list[i])) return false;
      return true;
    }
    default:
      return false;
  }
}
