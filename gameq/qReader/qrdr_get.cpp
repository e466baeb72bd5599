// Lookups and typed getters over reader trees.
#include <strings.h>

#include <cstring>

#include "qrdr.h"

namespace {

// Finds the node that follows a key in a tree and converts it to the type the caller wants.
// Lookups hand back pointers into the tree, so nodes and strings obtained here last only as long
// as the tree does. The scalar getters first unwrap a list to its first item, which makes (speed
// 10) and (speed (10)) read alike, while the vector getters need the list itself. A failed lookup
// passes null on to the node getters, which answer 0.
bool isList(const QRdrNode* node) { return node && node->type == kQRdrList && node->value.list; }

// A list with at least one item stands for its first item.
QRdrNode* firstItem(QRdrNode* node) {
  // Unwraps one level only: ((5)) yields the inner list (5), which the scalar getters then refuse.
  // An empty list is returned as it is.
  if (isList(node) && qRdrListSize(node) > 1) return &node->value.list[1];
  return node;
}

// Walks depth first in item order, so a match inside an earlier nested list wins over a later one
// at this level: ((b 1) b 2) gives 1 for b. Strings are compared wherever they stand, even as
// values: in (name speed speed 10), looking up speed returns the second speed, not 10.
QRdrNode* findKey(QRdrNode* node, const char* key, int start, bool deep) {
  if (!isList(node) || !key) return nullptr;
  QRdrNode* items = node->value.list;
  int32_t count = items[0].value.i;
  // Element 0 is an integer and cannot match, so starting at 0 finds the same as starting at 1. A
  // start at or past count finds nothing.
  for (int32_t i = start < 0 ? 0 : start; i < count; ++i) {
    QRdrNode* item = &items[i];
    if (deep && item->type == kQRdrList) {
      // The caller's start applies to the outermost list only; nested lists are searched from
      // their first item.
      if (QRdrNode* found = findKey(item, key, 1, true)) return found;
    } else if (item->type == kQRdrString && std::strcmp(item->value.s, key) == 0) {
      // A key that ends its list has no value: the search goes on.
      if (i + 1 < count) return &items[i + 1];
    }
  }
  return nullptr;
}

}  // namespace

QRdrNode* qRdrFindKeyFrom(QRdrNode* node, const char* key, int start) { return findKey(node, key, start, true); }

QRdrNode* qRdrFindKey(QRdrNode* tree, const char* key) { return qRdrFindKeyFrom(tree, key, 1); }

// Looks at this list's own items only, so a key inside a nested list is not found.
QRdrNode* qRdrFindKeyAt(QRdrNode* node, const char* key, int start) { return findKey(node, key, start, false); }

// Accepts integers only; a float is refused rather than truncated. Here out must not be null.
int qRdrNodeInt(QRdrNode* node, int32_t* out) {
  node = firstItem(node);
  if (!node || node->type != kQRdrInt) return 0;
  *out = node->value.i;
  return 1;
}

int qRdrNodeFloat(QRdrNode* node, float* out) {
  node = firstItem(node);
  if (!node) return 0;
  if (node->type == kQRdrFloat) {
    *out = node->value.f;
    return 1;
  }
  // Integers beyond 24 bits may be rounded: 16777217 becomes 16777216.
  if (node->type == kQRdrInt) {
    *out = static_cast<float>(node->value.i);
    return 1;
  }
  return 0;
}

int qRdrNodeString(QRdrNode* node, const char** out) {
  if (!out) return 0;
  node = firstItem(node);
  if (!node) return 0;
  if (node->type == kQRdrString) {
    *out = node->value.s;
    return 1;
  }
  // The integer 0 stands for a null string. It counts as success, so callers must expect null even
  // when the result is 1.
  if (node->type == kQRdrInt && node->value.i == 0) {
    *out = nullptr;
    return 1;
  }
  return 0;
}

// Any nonzero integer is 1, and the words are matched without regard to case. Floats and other
// words fail. A null out is allowed, which turns the call into a plain validity check.
int qRdrNodeBool(QRdrNode* node, int32_t* out) {
  node = firstItem(node);
  if (!node) return 0;
  int32_t v;
  if (node->type == kQRdrInt) {
    v = node->value.i != 0 ? 1 : 0;
  } else if (node->type == kQRdrString) {
    const char* s = node->value.s;
    if (strcasecmp(s, "true") == 0 || strcasecmp(s, "on") == 0) {
      v = 1;
    } else if (strcasecmp(s, "false") == 0 || strcasecmp(s, "off") == 0) {
      v = 0;
    } else {
      return 0;
    }
  } else {
    return 0;
  }
  if (out) *out = v;
  return 1;
}

int qRdrNodeTriState(QRdrNode* node, int32_t* out) {
  node = firstItem(node);
  if (!node) return 0;
  int32_t v;
  if (node->type == kQRdrInt) {
    // Integers 0 to 2 pass unchanged and all others become 2, so both 7 and -1 give 2. The words
    // can only give 0 or 1.
    v = node->value.i >= 0 && node->value.i <= 2 ? node->value.i : 2;
  } else if (node->type == kQRdrString) {
    const char* s = node->value.s;
    if (strcasecmp(s, "true") == 0 || strcasecmp(s, "on") == 0) {
      v = 1;
    } else if (strcasecmp(s, "false") == 0 || strcasecmp(s, "off") == 0 || strcasecmp(s, "none") == 0 ||
               strcasecmp(s, "default") == 0) {
      v = 0;
    } else {
      return 0;
    }
  } else {
    return 0;
  }
  if (out) *out = v;
  return 1;
}

namespace {

// Needs at least n items and ignores extras. An item that is not a number leaves its slot alone
// while the call still returns 1: (1 x 2.5) read as three floats sets slots 0 and 2 and keeps the
// preset in slot 1.
int floats(QRdrNode* node, float* out, int n) {
  if (!isList(node) || qRdrListSize(node) < n + 1) return 0;
  QRdrNode* items = node->value.list;
  for (int i = 0; i < n; ++i) {
    if (items[i + 1].type == kQRdrFloat) out[i] = items[i + 1].value.f;
    if (items[i + 1].type == kQRdrInt) out[i] = static_cast<float>(items[i + 1].value.i);
  }
  return 1;
}

int ints(QRdrNode* node, int32_t* out, int n) {
  if (!isList(node) || qRdrListSize(node) < n + 1) return 0;
  QRdrNode* items = node->value.list;
  for (int i = 0; i < n; ++i) {
    if (items[i + 1].type == kQRdrInt) out[i] = items[i + 1].value.i;
    if (items[i + 1].type == kQRdrFloat) {
      // Truncation toward zero; values past the 32-bit range are clamped.
      float f = items[i + 1].value.f;
      // A NaN has no integer value, so the slot keeps its preset.
      if (f != f) continue;
      // The upper limit rounds to 2147483648.0 as a float, so the cast sees at most 2147483520,
      // the next float below, and cannot overflow.
      out[i] = f >= 2147483647.0f ? INT32_MAX : f <= -2147483648.0f ? INT32_MIN : static_cast<int32_t>(f);
    }
  }
  return 1;
}

}  // namespace

int qRdrNodeFloat2(QRdrNode* node, float out[2]) { return floats(node, out, 2); }
int qRdrNodeFloat3(QRdrNode* node, float out[3]) { return floats(node, out, 3); }
int qRdrNodeInt2(QRdrNode* node, int32_t out[2]) { return ints(node, out, 2); }
int qRdrNodeInt3(QRdrNode* node, int32_t out[3]) { return ints(node, out, 3); }

const char* qRdrGetString(QRdrNode* tree, const char* key) {
  QRdrNode* node = firstItem(qRdrFindKey(tree, key));
  return node && node->type == kQRdrString ? node->value.s : nullptr;
}

// Searches the given list only, from start, without descending; qRdrGetString searches nested
// lists as well.
const char* qRdrGetStringAt(QRdrNode* list, const char* key, int start) {
  QRdrNode* node = firstItem(qRdrFindKeyAt(list, key, start));
  return node && node->type == kQRdrString ? node->value.s : nullptr;
}

int qRdrGetFloat(QRdrNode* tree, const char* key, float* out) { return qRdrNodeFloat(qRdrFindKey(tree, key), out); }

int qRdrGetInt(QRdrNode* tree, const char* key, int32_t* out) { return qRdrNodeInt(qRdrFindKey(tree, key), out); }

int qRdrGetLong(QRdrNode* tree, const char* key, int32_t* out) {
  int32_t v;
  if (!qRdrGetInt(tree, key, &v)) return 0;
  *out = v;
  return 1;
}

// Reads into a full-width temporary, then keeps the low 16 bits: 70000 is stored as 4464.
int qRdrGetInt16(QRdrNode* tree, const char* key, int16_t* out) {
  int32_t v;
  if (!qRdrGetInt(tree, key, &v)) return 0;
  *out = static_cast<int16_t>(v);
  return 1;
}

// Narrows in the same way to 8 bits, so 300 is stored as 44.
int qRdrGetInt8(QRdrNode* tree, const char* key, int8_t* out) {
  int32_t v;
  if (!qRdrGetInt(tree, key, &v)) return 0;
  *out = static_cast<int8_t>(v);
  return 1;
}

int qRdrKeyFloat(QRdrNode* tree, const char* key, float* out) { return qRdrNodeFloat(qRdrFindKey(tree, key), out); }
int qRdrKeyString(QRdrNode* tree, const char* key, const char** out) {
  return qRdrNodeString(qRdrFindKey(tree, key), out);
}
// The value must be a list of its own: (pos (1 2)) works, while (pos 1 2) finds the integer 1 and
// returns 0.
int qRdrKeyFloat2(QRdrNode* tree, const char* key, float out[2]) {
  return qRdrNodeFloat2(qRdrFindKey(tree, key), out);
}
int qRdrKeyFloat3(QRdrNode* tree, const char* key, float out[3]) {
  return qRdrNodeFloat3(qRdrFindKey(tree, key), out);
}
int qRdrKeyInt2(QRdrNode* tree, const char* key, int32_t out[2]) { return qRdrNodeInt2(qRdrFindKey(tree, key), out); }
int qRdrKeyInt3(QRdrNode* tree, const char* key, int32_t out[3]) { return qRdrNodeInt3(qRdrFindKey(tree, key), out); }
int qRdrKeyBool(QRdrNode* tree, const char* key, int32_t* out) { return qRdrNodeBool(qRdrFindKey(tree, key), out); }

// Goes through a 32-bit temporary because qRdrKeyBool writes four bytes and out has room for one.
int qRdrKeyBool8(QRdrNode* tree, const char* key, uint8_t* out) {
  int32_t v;
  if (!qRdrKeyBool(tree, key, &v)) return 0;
  if (out) *out = v == 1 ? 1 : 0;
  return 1;
}
