// Path lists (lists of folders searched for a file's name), the process-wide
// default path list that every search falls back to, and small file helpers.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qlist.h"

// A path list is a QList of owned folder texts, searched first to last.
QList* qUtlPathListNew(const char* folders);  // the existing folders of a ';'-separated text
// Adds the existing folders of the text in front of the list (and of the
// default list); a null list adds to the default list only. Returns the default
// list, or null for a null text (which changes nothing).
QList* qUtlPathListAdd(QList* list, const char* folders);
int qUtlPathListClear(QList* list);  // a null list clears the default list
QList* qUtlPathListFree(QList* list);  // a null list frees the default list
void qUtlPathListFreeDefault();
QList* qUtlPathListDefault();  // null until the first folder is added anywhere
// The folder holding the path's name and extension, joined as "folder\name.ext"
// in a static buffer (overwritten by the next call), or null.
const char* qUtlPathListFind(QList* list, const char* path);
FILE* qUtlPathListOpen(QList* list, const char* path, const char* mode);

int qUtlFileExists(const char* path);
int64_t qUtlFileSize(FILE* file);
// The first drive of the type (3 fixed, 5 CD-ROM) whose root followed by the
// relative path exists, as that full path in a static buffer; else null.
const char* qUtlFindOnDrives(int driveType, const char* relativePath);

// The name and extension of a path: the part after its last '\', '/' or ':'.
const char* qUtlPathFilePart(const char* path);
