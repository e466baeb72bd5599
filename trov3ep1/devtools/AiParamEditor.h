// The AI parameter editor, as the developer commands reach it.
#pragma once

// Command 165: opens the editor (one at a time) on the viewed vehicle.
void AiParamEditorOpen();
