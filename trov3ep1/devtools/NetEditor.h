// The AI net editor, as the game editor's console reaches it.
#pragma once

// The console's " EDIT AI NETS" line: choose a net and open the editor on it.
void NetEditorChooseAndOpen(int line, int x, int y);
// One frame of the main host's editor (menu modes 1 to 3).
void NetEditorFrameUpdate(float step);
// Every editor host's editor; the main host's is skipped while the game
// editor is on, since the console runs that one itself.
void NetEditorUpdateHosts(bool skipMain);
