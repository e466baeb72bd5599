// The pilot file's fuzz body.
#include "inputs_pilot.h"

#include <fstream>
#include <iterator>
#include <string>

#include "Pilot.h"
#include "fuzz_inputs.h"
#include "plat_files.h"

namespace {

// Has to agree with the file name in fuzzPilotFile, or PilotLoad would look for another file than
// the one written.
constexpr const char* kName = "Fuzzpilot";

// A file that cannot be opened gives an empty string.
std::string fileBytes(const char* path) {
  std::ifstream in(platPathResolve(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

void fuzzPilotFile(const uint8_t* data, size_t size) {
  platMakeFolder("pilots");
  const char* path = "pilots\\Fuzzpilot.kx3";
  const std::string input(reinterpret_cast<const char*>(data), size);
  {
    // The inner block closes the stream, so the bytes are in the file before PilotLoad opens it.
    std::ofstream out(platPathResolve(path), std::ios::binary | std::ios::trunc);
    out.write(input.data(), static_cast<std::streamsize>(input.size()));
  }
  CQPilot* pilot = PilotLoad(kName);
  if (!pilot) {
    fuzzCheck(fileBytes(path) == input, "a refused pilot file is left as it was");
    fuzzCheck(PilotCreate(kName) == nullptr, "and no new pilot is saved over it");
    fuzzCheck(fileBytes(path) == input, "not even by creating one");
    platDeleteFile(path);
    return;
  }
  fuzzCheck(pilot->CampaignCount() >= 1, "a loaded pilot keeps a campaign record");
  fuzzCheck(pilot->Save(), "a loaded pilot saves");
  // The reference is the first save, not the input, because an accepted input need not be in the
  // exact form that Save writes.
  const std::string first = fileBytes(path);
  // Frees the pilots in memory so that the second load has to take its data from the file.
  PilotFreeAll();
  CQPilot* again = PilotLoad(kName);
  fuzzCheck(again != nullptr, "what was saved loads again");
  if (again) {
    fuzzCheck(again->Save(), "and saves again");
    fuzzCheck(fileBytes(path) == first, "to the same bytes");
  }
  PilotDelete(kName);
  platDeleteFile(path);
}
