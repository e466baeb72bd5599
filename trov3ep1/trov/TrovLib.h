// The vehicle library's archives.
#pragma once

// True when "qbd\reader.qbd" opens and the checksum of its entries matches
// its trailer.
bool TrovLibHasReaderArchive();
