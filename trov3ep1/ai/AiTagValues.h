// Checked access to the values of a tag in the AI data files: a tag's value
// is a list standing for its items, or a single value standing for itself.
// Every accessor answers false or null for a missing value or a wrong type.
#pragma once

#include <cstdint>

#include "qrdr.h"

struct CQTagValues {
  QRdrNode* node = nullptr;
  int32_t count = 0;
  // Value k, from 1; null past the end.
  QRdrNode* item(int32_t k) const {
    if (k < 1 || k > count) return nullptr;
    return node->type == kQRdrList ? &node->value.list[k] : node;
  }
};

inline CQTagValues AiTagValuesOf(QRdrNode* value) {
  CQTagValues v;
  if (!value) return v;
  v.node = value;
  v.count = value->type == kQRdrList ? (value->value.list ? qRdrListSize(value) - 1 : 0) : 1;
  return v;
}

inline bool AiFindTag(QRdrNode* record, const char* tag, CQTagValues* out) {
  QRdrNode* value = qRdrFindKey(record, tag);
  if (!value) return false;
  *out = AiTagValuesOf(value);
  return true;
}

// An integer or a float.
inline bool AiNumberOf(const QRdrNode* n, float* out) {
  if (!n) return false;
  if (n->type == kQRdrFloat) {
    *out = n->value.f;
    return true;
  }
  if (n->type == kQRdrInt) {
    *out = static_cast<float>(n->value.i);
    return true;
  }
  return false;
}
inline bool AiIntOf(const QRdrNode* n, int32_t* out) {
  if (!n || n->type != kQRdrInt) return false;
  *out = n->value.i;
  return true;
}
inline const char* AiTextOf(const QRdrNode* n) { return n && n->type == kQRdrString ? n->value.s : nullptr; }
