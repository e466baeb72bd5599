// Lobby launch: a program started by a lobby finds its connection settings in
// the file TROV_LOBBY names, and adds its results to the file named there
// (written beside it and renamed into place).
// The file is outside input: lines are bounded, numbers checked, and the
// results path must stay inside the game's folders.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "plat_core.h"
#include "plat_files.h"
#include "plat_net.h"

namespace {

// Turns a settings text into a PlatLobbySettings, opens a network connection from it and appends a
// round's report to a results file. platNetLobbyDetect reads the file and passes its text to
// platNetLobbyParse, which fills the caller's settings only when the whole text is accepted.
// platNetLobbyConnect and platNetLobbyResults take those settings as an argument and share no
// other state, so the caller keeps them from the launch to the last round.
bool number(const std::string& text, uint32_t* out) {
  // Ten digits are enough for 4294967295 and keep strtoull from overflowing; 4294967296 gets past
  // this line and fails the range test below.
  if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
  if (v > 0xFFFFFFFFull) return false;
  *out = uint32_t(v);
  return true;
}

bool bad(std::string* error, int line, const std::string& why) {
  if (error) *error = "line " + std::to_string(line) + ": " + why;
  return false;
}

std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return {};
  size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

}  // namespace

bool platNetLobbyParse(const std::string& text, PlatLobbySettings* out, std::string* error) {
  if (text.size() > kPlatLobbyMostFile) return bad(error, 0, "the file is too long");
  PlatLobbySettings s;
  s.session.flags = kPlatSessionKeepAlive | kPlatSessionMigrateHost;
  bool haveAddress = false, havePlayer = false;
  std::istringstream in(text);
  std::string raw;
  int line = 0;
  while (std::getline(in, raw)) {
    ++line;
    if (raw.size() > kPlatLobbyMostLine) return bad(error, line, "too long");
    // Values are handed on later through c_str(), which would drop whatever follows a zero byte.
    if (raw.find('\0') != std::string::npos) return bad(error, line, "holds a zero byte");
    std::string l = trim(raw);
    // A '#' counts only at the start of a line, so an address such as hub#1 keeps its own.
    if (l.empty() || l[0] == '#') continue;
    size_t space = l.find_first_of(" \t");
    std::string key = l.substr(0, space), value = space == std::string::npos ? "" : trim(l.substr(space));
    uint32_t v = 0;
    if (key == "create") {
      if (value != "0" && value != "1") return bad(error, line, "create is 0 or 1");
      s.createSession = value == "1";
    } else if (key == "provider") {
      if (value == "internet")
        s.provider = PlatNetProvider::Internet;
      else if (value == "loopback")
        s.provider = PlatNetProvider::Loopback;
      else
        return bad(error, line, "unknown provider");
    } else if (key == "address") {
      if (value.size() > 255) return bad(error, line, "address too long");
      s.address = value;
      haveAddress = true;
    } else if (key == "session") {
      // Names are cut to 79 bytes, while an address that is too long is refused, as a shortened
      // one would name another place.
      s.session.name = value.substr(0, 79);
    } else if (key == "player") {
      if (value.empty()) return bad(error, line, "empty player name");
      s.playerName = value.substr(0, 79);
      havePlayer = true;
    } else if (key == "maxplayers") {
      if (!number(value, &v) || v > 256) return bad(error, line, "bad player count");
      s.session.maxPlayers = v;
    } else if (key.size() == 5 && key.compare(0, 4, "user") == 0 && key[4] >= '1' && key[4] <= '4') {
      if (!number(value, &v)) return bad(error, line, "bad number");
      // user1 to user4 fill user[0] to user[3]: for user3, '3' - '1' gives 2.
      s.session.user[key[4] - '1'] = v;
    } else if (key == "results") {
      if (value.empty() || platPathResolve(value.c_str()).empty())
        return bad(error, line, "results path outside the game's folders");
      // The path is stored as written; platNetLobbyResults resolves it again when it writes.
      s.resultsPath = value;
    } else {
      return bad(error, line, "unknown key '" + key.substr(0, 32) + "'");
    }
  }
  if (!haveAddress) return bad(error, line, "no address");
  if (!havePlayer) return bad(error, line, "no player");
  *out = s;
  return true;
}

// False with an empty error means there was no lobby launch; false with a text means the file was
// refused. In both cases out stays as it was.
bool platNetLobbyDetect(PlatLobbySettings* out, std::string* error) {
  if (error) error->clear();
  const char* path = std::getenv("TROV_LOBBY");
  if (!path || !*path) return false;
  std::string why;
  PlatLobbySettings s;
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    why = "cannot be read";
  } else {
    // One byte more than the limit is read, so a longer file still fails the size test in
    // platNetLobbyParse without being read to its end.
    std::string text(kPlatLobbyMostFile + 1, '\0');
    f.read(text.data(), std::streamsize(text.size()));
    text.resize(size_t(f.gcount()));
    if (!platNetLobbyParse(text, &s, &why)) why = why.empty() ? "cannot be used" : why;
  }
  if (!why.empty()) {
    // The name of the file is outside input as well: only its first part is shown.
    const std::string message = "lobby file " + std::string(path).substr(0, 200) + ": " + why;
    platDebugOutput((message + "\n").c_str());
    if (error) *error = message;
    return false;
  }
  if (out) *out = s;
  return true;
}

PlatNetResult platNetLobbyConnect(PlatNet* net, const PlatLobbySettings& settings) {
  PlatNetResult r = platNetConnect(net, settings.provider, settings.address.c_str());
  if (r != kPlatNetOk) return r;
  if (settings.createSession) return platNetHost(net, settings.session);
  // Join the first session heard at the address, within the join limit.
  uint32_t start = platClockTickMs();
  std::vector<PlatSessionDesc> found;
  // The signed difference survives the clock's wrap: from 0xFFFFFFF0 to 0x10 it is 32 ms. An
  // answer with no sessions, or one still connecting, means another try.
  while (int32_t(platClockTickMs() - start) < int32_t(kPlatNetDropMs)) {
    r = platNetEnumSessions(net, false, &found);
    if (r == kPlatNetOk && !found.empty()) break;
    if (r != kPlatNetOk && r != kPlatNetConnecting) return r;
  }
  platNetEnumSessions(net, true, nullptr);
  if (found.empty()) return kPlatNetNoSessions;
  while ((r = platNetJoin(net, found[0].instance)) == kPlatNetConnecting) {
  }
  return r;
}

bool platNetLobbyResults(const PlatLobbySettings& settings, const PlatLobbyReport& report) {
  if (settings.resultsPath.empty()) return false;
  std::string path = platPathResolve(settings.resultsPath.c_str());
  const std::string besideName = settings.resultsPath + ".new";
  std::string beside = platPathResolve(besideName.c_str());
  if (path.empty() || beside.empty()) return false;
  // The reports of earlier rounds stay: the new file holds them and this one,
  // and replaces the old file only when it is whole.
  std::string earlier;
  if (std::FILE* old = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, old)) > 0) earlier.append(buffer, got);
    // A read error ends the loop just as the end of the file does; without this test a partial
    // copy would replace the old reports.
    bool readOk = !std::ferror(old);
    std::fclose(old);
    if (!readOk) return false;
  } else if (errno != ENOENT) {
    // Only a missing file means there are no earlier reports; one that cannot be opened must not
    // be replaced.
    return false;
  }
  std::FILE* f = std::fopen(beside.c_str(), "wb");
  if (!f) return false;
  std::fwrite(earlier.data(), 1, earlier.size(), f);
  std::fprintf(f, "report ");
  for (uint8_t b : report.game.bytes) std::fprintf(f, "%02x", b);
  std::fprintf(f, " %" PRId32 " %u %u\n", report.playerCount, report.flags[0], report.flags[1]);
  for (const PlatLobbyResult& p : report.players) {
    std::string name = p.name.substr(0, 79);
    // A line break in a name would split its record in two; blanks do no harm, as the name comes
    // last on the line.
    for (char& c : name)
      if (c == '\n' || c == '\r') c = ' ';
    std::fprintf(f, "player %" PRId32 " %.3f %" PRId32 " %" PRIu32 " %s\n", p.index, p.score, p.side, p.result,
                 name.c_str());
  }
  // The stream remembers a failed write, so this one test covers each fwrite and fprintf above.
  bool ok = std::fflush(f) == 0 && !std::ferror(f);
  // fclose stands first so that the file is closed even when ok is already false.
  ok = std::fclose(f) == 0 && ok;
  if (!ok || platReplaceFile(besideName.c_str(), settings.resultsPath.c_str()) != PlatStatus::Ok) {
    platDeleteFile(besideName.c_str());
    return false;
  }
  return true;
}
