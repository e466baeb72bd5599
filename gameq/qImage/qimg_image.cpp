// One image record: made, sized, given its pixels and freed. Video captures
// and screenshots make and free images through these.
#include <cstdlib>

#include "qimg.h"
#include "qvid.h"

QImage* qImgNew() { return static_cast<QImage*>(std::calloc(1, sizeof(QImage))); }

void qImgSetSize(QImage* image, int width, int height) {
  image->width = static_cast<int16_t>(width);
  image->height = static_cast<int16_t>(height);
  image->pixelCount = width * height;
  image->pitch = width;
}

void qImgSetFlags(QImage* image, int flags) { image->flags = static_cast<uint8_t>(flags); }

void qImgSetPixels(QImage* image, void* pixels, uint8_t* alpha) {
  image->pixels = pixels;
  image->alpha = alpha;
  if (alpha) image->flags |= kQImgFlagAlpha;
}

int qImgFree(QImage* image) {
  if (!image) return 0;
  if (image->surface) qVidHookTable.releaseImageSurface(image);
  if (image->flags & kQImgFlagOwnsPixels) std::free(image->pixels);
  if (image->flags & kQImgFlagOwnsAlpha) std::free(image->alpha);
  if ((image->flags & kQImgFlagOwnsPalette) && !(image->flags & kQImgFlagSharedPalette)) std::free(image->palette);
  std::free(image);
  return 0;
}
