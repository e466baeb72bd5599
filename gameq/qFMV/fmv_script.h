// Slide shows: timed scripts of images, fades, blurs, sounds and CD tracks.
#pragma once

struct PlatWindow;

class CQFmvScript {
 public:
  // Loads the script when both file and name are given; the window (the main
  // window when null) receives the CD notifications.
  CQFmvScript(const char* file, const char* scriptName, PlatWindow* window);
  ~CQFmvScript();
  CQFmvScript(const CQFmvScript&) = delete;
  CQFmvScript& operator=(const CQFmvScript&) = delete;

  // The number of entries; 0 after a parse error, -1 when the file cannot be read.
  int Load(const char* file, const char* scriptName);
  bool Start();
  // False once the show is over.
  bool Update();
  void Reset(int deleteActions);
};
