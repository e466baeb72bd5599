#include "TrovLight.h"

#include "qrdr.h"

void CQLightParams::Read(QRdrNode* section) {
  if (section) {
    if (QRdrNode* light = qRdrFindKey(section, "light0")) {
      qRdrKeyFloat3(light, "offset", lightOffset);
      qRdrKeyFloat3(light, "color", color);
      qRdrKeyFloat2(light, "range", range);
      qRdrGetFloat(light, "ambient", &ambient);
      qRdrGetFloat(light, "diffuse", &diffuse);
      int32_t flag = 0;
      if (qRdrNodeBool(qRdrFindKey(light, "subdivide"), &flag)) subdivide = flag ? 1 : 0;
    }
    qRdrKeyFloat3(section, "model_offset", flareOffset);
    qRdrKeyFloat2(section, "lodrange", lodRange);
  }
  float nearSq = lodRange[0] * lodRange[0];
  float farSq = lodRange[1] * lodRange[1];
  float span = farSq - nearSq;
  // Equal distances would divide by zero: the light then switches at that distance.
  if (span == 0.0f) span = 1.0f;
  lodA = -1.0f / span;
  lodB = farSq / span;
}
