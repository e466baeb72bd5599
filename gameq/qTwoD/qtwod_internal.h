// What the 2D layer's sources share: reading dialog-file values and
// releasing images.
#pragma once

#include <cstdint>

#include "qimg.h"
#include "qrdr.h"

namespace qtwod {

inline bool isList(const QRdrNode* n) { return n && n->type == kQRdrList && n->value.list; }
inline int32_t itemCount(const QRdrNode* list) { return isList(list) ? qRdrListSize(list) - 1 : 0; }
// Element i (1-based) of a list, or null when there is none.
inline QRdrNode* item(QRdrNode* list, int i) {
  if (!isList(list) || i < 1 || i > itemCount(list)) return nullptr;
  return &list->value.list[i];
}
inline bool intItem(QRdrNode* list, int i, int32_t* out) {
  QRdrNode* n = item(list, i);
  if (!n || n->type != kQRdrInt) return false;
  *out = n->value.i;
  return true;
}
inline bool floatItem(QRdrNode* list, int i, float* out) {
  QRdrNode* n = item(list, i);
  if (!n) return false;
  if (n->type == kQRdrFloat) *out = n->value.f;
  else if (n->type == kQRdrInt) *out = static_cast<float>(n->value.i);
  else return false;
  return true;
}
inline const char* stringItem(QRdrNode* list, int i) {
  QRdrNode* n = item(list, i);
  return n && n->type == kQRdrString ? n->value.s : nullptr;
}
// A string value given bare or as element 1 of a list.
inline const char* stringValue(QRdrNode* value) {
  if (!value) return nullptr;
  if (value->type == kQRdrString) return value->value.s;
  return stringItem(value, 1);
}
inline uint32_t rgbOf(QRdrNode* list) {
  int32_t c[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) intItem(list, i + 1, &c[i]);
  return (static_cast<uint32_t>(c[0]) & 0xFF) | (static_cast<uint32_t>(c[1]) & 0xFF) << 8 |
         (static_cast<uint32_t>(c[2]) & 0xFF) << 16;
}

// A COLORREF (0x00BBGGRR) packed into the current pixel format.
inline uint16_t packColour(uint32_t c) {
  return qVidPackColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

inline int imageWidth(const QImage* image) { return image ? image->width : 0; }
inline int imageHeight(const QImage* image) { return image ? image->height : 0; }

inline void releaseLibraryImage(QImage*& image) {
  if (image) qImgRelease(image);
  image = nullptr;
}
inline void freeCapture(QImage*& image) {
  if (image) qImgFree(image);
  image = nullptr;
}

}  // namespace qtwod
