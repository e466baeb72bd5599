#include "TrovLib.h"

#include "qutl_qar.h"

bool TrovLibHasReaderArchive() { return qUtlVerifyArchiveFile("qbd\\reader.qbd") != 0; }
