#include "plat_net_internal.h"
namespace platnet {
std::unique_ptr<Transport> makeEnet(const std::string&, std::string* error) {
  if (error) *error = "not built";
  return nullptr;
}
}  // namespace platnet
