// The graphics-interface probe, the names of display result codes, the
// display driver's tweak, screenshots and palettes.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plat_files.h"
#include "plat_video.h"
#include "qerr.h"
#include "qimg.h"
#include "qrdr.h"
#include "qvid_internal.h"

// Asks the platform layer about the graphics interface and turns its failures into
// DirectDraw-style codes and names, adjusts one drawing offset to the display driver, saves
// pictures as 24-bit BMP files and loads palettes. A platform status passes through resultCode to
// qVidErrorName, which looks up the text and reports it. A screenshot is captured, converted by
// FromImage into bottom-up rows and then written. Palette bytes go from the file into the shared
// state, and a brightness-adjusted copy goes on to the driver table. The display must be in the
// shared state before the driver name is read, and the video module open before a palette is
// applied.
#define QVID_SOURCE "qvid_init"

// This start value holds until qVidReadDisplayDriverName finds a reason to change it, either its
// built-in driver case or an entry in the tweak file.
float qVidTexelPixelOffset = -0.5f;

namespace {

// The names are string literals, so the pointer qVidErrorText hands out stays valid for the whole
// run and must not be freed.
struct ErrorName {
  uint32_t code;
  const char* name;
};

// The OR acts as an addition because the low 16 bits of the base are clear, so n must stay below
// 65536. For example, 450 is 0x1C2, and dd(450) gives 0x887601C2.
constexpr uint32_t dd(uint32_t n) { return 0x88760000u | n; }

// Searched from the top with the first match winning, so the order matters only if a code is
// entered twice.
const ErrorName kErrorNames[] = {
    {0x80004005u, "DDERR_GENERIC"},
    {0x80070057u, "DDERR_INVALIDPARAMS"},
    {0x8007000Eu, "DDERR_OUTOFMEMORY"},
    {0x80004001u, "DDERR_UNSUPPORTED"},
    {0x800401F0u, "DDERR_NOTINITIALIZED"},
    {0x80040110u, "CLASS_E_NOAGGREGATION"},
    {0x80004002u, "E_NOINTERFACE"},
    {dd(5), "DDERR_ALREADYINITIALIZED"},
    {dd(10), "DDERR_CANNOTATTACHSURFACE"},
    {dd(20), "DDERR_CANNOTDETACHSURFACE"},
    {dd(40), "DDERR_CURRENTLYNOTAVAIL"},
    {dd(55), "DDERR_EXCEPTION"},
    {dd(90), "DDERR_HEIGHTALIGN"},
    {dd(95), "DDERR_INCOMPATIBLEPRIMARY"},
    {dd(100), "DDERR_INVALIDCAPS"},
    {dd(110), "DDERR_INVALIDCLIPLIST"},
    {dd(120), "DDERR_INVALIDMODE"},
    {dd(130), "DDERR_INVALIDOBJECT"},
    {dd(145), "DDERR_INVALIDPIXELFORMAT"},
    {dd(150), "DDERR_INVALIDRECT"},
    {dd(160), "DDERR_LOCKEDSURFACES"},
    {dd(170), "DDERR_NO3D"},
    {dd(180), "DDERR_NOALPHAHW"},
    {dd(205), "DDERR_NOCLIPLIST"},
    {dd(210), "DDERR_NOCOLORCONVHW"},
    {dd(212), "DDERR_NOCOOPERATIVELEVELSET"},
    {dd(215), "DDERR_NOCOLORKEY"},
    {dd(220), "DDERR_NOCOLORKEYHW"},
    {dd(222), "DDERR_NODIRECTDRAWSUPPORT"},
    {dd(225), "DDERR_NOEXCLUSIVEMODE"},
    {dd(230), "DDERR_NOFLIPHW"},
    {dd(240), "DDERR_NOGDI"},
    {dd(250), "DDERR_NOMIRRORHW"},
    {dd(255), "DDERR_NOTFOUND"},
    {dd(260), "DDERR_NOOVERLAYHW"},
    {dd(270), "DDERR_OVERLAPPINGRECTS"},
    {dd(280), "DDERR_NORASTEROPHW"},
    {dd(290), "DDERR_NOROTATIONHW"},
    {dd(310), "DDERR_NOSTRETCHHW"},
    {dd(316), "DDERR_NOT4BITCOLOR"},
    {dd(317), "DDERR_NOT4BITCOLORINDEX"},
    {dd(320), "DDERR_NOT8BITCOLOR"},
    {dd(330), "DDERR_NOTEXTUREHW"},
    {dd(335), "DDERR_NOVSYNCHW"},
    {dd(340), "DDERR_NOZBUFFERHW"},
    {dd(350), "DDERR_NOZOVERLAYHW"},
    {dd(360), "DDERR_OUTOFCAPS"},
    {dd(380), "DDERR_OUTOFVIDEOMEMORY"},
    {dd(382), "DDERR_OVERLAYCANTCLIP"},
    {dd(384), "DDERR_OVERLAYCOLORKEYONLYONEACTIVE"},
    {dd(387), "DDERR_PALETTEBUSY"},
    {dd(400), "DDERR_COLORKEYNOTSET"},
    {dd(410), "DDERR_SURFACEALREADYATTACHED"},
    {dd(420), "DDERR_SURFACEALREADYDEPENDENT"},
    {dd(430), "DDERR_SURFACEBUSY"},
    {dd(435), "DDERR_CANTLOCKSURFACE"},
    {dd(440), "DDERR_SURFACEISOBSCURED"},
    {dd(450), "DDERR_SURFACELOST"},
    {dd(460), "DDERR_SURFACENOTATTACHED"},
    {dd(470), "DDERR_TOOBIGHEIGHT"},
    {dd(480), "DDERR_TOOBIGSIZE"},
    {dd(490), "DDERR_TOOBIGWIDTH"},
    {dd(510), "DDERR_UNSUPPORTEDFORMAT"},
    {dd(520), "DDERR_UNSUPPORTEDMASK"},
    {dd(521), "DDERR_INVALIDSTREAM"},
    {dd(537), "DDERR_VERTICALBLANKINPROGRESS"},
    {dd(540), "DDERR_WASSTILLDRAWING"},
    {dd(542), "DDERR_DDSCAPSCOMPLEXREQUIRED"},
    {dd(560), "DDERR_XALIGN"},
    {dd(561), "DDERR_INVALIDDIRECTDRAWGUID"},
    {dd(562), "DDERR_DIRECTDRAWALREADYCREATED"},
    {dd(563), "DDERR_NODIRECTDRAWHW"},
    {dd(564), "DDERR_PRIMARYSURFACEALREADYEXISTS"},
    {dd(565), "DDERR_NOEMULATION"},
    {dd(566), "DDERR_REGIONTOOSMALL"},
    {dd(567), "DDERR_CLIPPERISUSINGHWND"},
    {dd(568), "DDERR_NOCLIPPERATTACHED"},
    {dd(569), "DDERR_NOHWND"},
    {dd(570), "DDERR_HWNDSUBCLASSED"},
    {dd(571), "DDERR_HWNDALREADYSET"},
    {dd(572), "DDERR_NOPALETTEATTACHED"},
    {dd(573), "DDERR_NOPALETTEHW"},
    {dd(574), "DDERR_BLTFASTCANTCLIP"},
    {dd(575), "DDERR_NOBLTHW"},
    {dd(576), "DDERR_NODDROPSHW"},
    {dd(577), "DDERR_OVERLAYNOTVISIBLE"},
    {dd(578), "DDERR_NOOVERLAYDEST"},
    {dd(579), "DDERR_INVALIDPOSITION"},
    {dd(580), "DDERR_NOTAOVERLAYSURFACE"},
    {dd(581), "DDERR_EXCLUSIVEMODEALREADYSET"},
    {dd(582), "DDERR_NOTFLIPPABLE"},
    {dd(583), "DDERR_CANTDUPLICATE"},
    {dd(584), "DDERR_NOTLOCKED"},
    {dd(585), "DDERR_CANTCREATEDC"},
    {dd(586), "DDERR_NODC"},
    {dd(587), "DDERR_WRONGMODE"},
    {dd(588), "DDERR_IMPLICITLYCREATED"},
    {dd(589), "DDERR_NOTPALETTIZED"},
    {dd(590), "DDERR_UNSUPPORTEDMODE"},
    {dd(591), "DDERR_NOMIPMAPHW"},
    {dd(592), "DDERR_INVALIDSURFACETYPE"},
    {dd(600), "DDERR_NOOPTIMIZEHW"},
    {dd(601), "DDERR_NOTLOADED"},
    {dd(602), "DDERR_NOFOCUSWINDOW"},
    {dd(603), "DDERR_NOTONMIPMAPSUBLEVEL"},
    {dd(620), "DDERR_DCALREADYCREATED"},
    {dd(630), "DDERR_NONONLOCALVIDMEM"},
    {dd(640), "DDERR_CANTPAGELOCK"},
    {dd(660), "DDERR_CANTPAGEUNLOCK"},
    {dd(680), "DDERR_NOTPAGELOCKED"},
    {dd(690), "DDERR_MOREDATA"},
    {dd(691), "DDERR_EXPIRED"},
    {dd(692), "DDERR_TESTFINISHED"},
    {dd(693), "DDERR_NEWMODE"},
    {dd(694), "DDERR_D3DNOTINITIALIZED"},
    {dd(695), "DDERR_VIDEONOTACTIVE"},
    {dd(696), "DDERR_NOMONITORINFORMATION"},
    {dd(697), "DDERR_NODRIVERSUPPORT"},
    {dd(699), "DDERR_DEVICEDOESNTOWNSURFACE"},
    {dd(700), "D3DERR_BADMAJORVERSION"},
    {dd(701), "D3DERR_BADMINORVERSION"},
    {dd(705), "D3DERR_INVALID_DEVICE"},
    {dd(706), "D3DERR_INITFAILED"},
    {dd(707), "D3DERR_DEVICEAGGREGATED"},
    {dd(710), "D3DERR_EXECUTE_CREATE_FAILED"},
    {dd(711), "D3DERR_EXECUTE_DESTROY_FAILED"},
    {dd(712), "D3DERR_EXECUTE_LOCK_FAILED"},
    {dd(713), "D3DERR_EXECUTE_UNLOCK_FAILED"},
    {dd(714), "D3DERR_EXECUTE_LOCKED"},
    {dd(715), "D3DERR_EXECUTE_NOT_LOCKED"},
    {dd(716), "D3DERR_EXECUTE_FAILED"},
    {dd(717), "D3DERR_EXECUTE_CLIPPED_FAILED"},
    {dd(720), "D3DERR_TEXTURE_NO_SUPPORT"},
    {dd(721), "D3DERR_TEXTURE_CREATE_FAILED"},
    {dd(722), "D3DERR_TEXTURE_DESTROY_FAILED"},
    {dd(723), "D3DERR_TEXTURE_LOCK_FAILED"},
    {dd(724), "D3DERR_TEXTURE_UNLOCK_FAILED"},
    {dd(725), "D3DERR_TEXTURE_LOAD_FAILED"},
    {dd(726), "D3DERR_TEXTURE_SWAP_FAILED"},
    {dd(727), "D3DERR_TEXTURE_LOCKED"},
    {dd(728), "D3DERR_TEXTURE_NOT_LOCKED"},
    {dd(729), "D3DERR_TEXTURE_GETSURF_FAILED"},
    {dd(730), "D3DERR_MATRIX_CREATE_FAILED"},
    {dd(731), "D3DERR_MATRIX_DESTROY_FAILED"},
    {dd(732), "D3DERR_MATRIX_SETDATA_FAILED"},
    {dd(733), "D3DERR_MATRIX_GETDATA_FAILED"},
    {dd(734), "D3DERR_SETVIEWPORTDATA_FAILED"},
    {dd(735), "D3DERR_INVALIDCURRENTVIEWPORT"},
    {dd(736), "D3DERR_INVALIDPRIMITIVETYPE"},
    {dd(737), "D3DERR_INVALIDVERTEXTYPE"},
    {dd(738), "D3DERR_TEXTURE_BADSIZE"},
    {dd(739), "D3DERR_INVALIDRAMPTEXTURE"},
    {dd(740), "D3DERR_MATERIAL_CREATE_FAILED"},
    {dd(741), "D3DERR_MATERIAL_DESTROY_FAILED"},
    {dd(742), "D3DERR_MATERIAL_SETDATA_FAILED"},
    {dd(743), "D3DERR_MATERIAL_GETDATA_FAILED"},
    {dd(744), "D3DERR_INVALIDPALETTE"},
    {dd(745), "D3DERR_ZBUFF_NEEDS_SYSTEMMEMORY"},
    {dd(746), "D3DERR_ZBUFF_NEEDS_VIDEOMEMORY"},
    {dd(747), "D3DERR_SURFACENOTINVIDMEM"},
    {dd(750), "D3DERR_LIGHT_SET_FAILED"},
    {dd(751), "D3DERR_LIGHTHASVIEWPORT"},
    {dd(752), "D3DERR_LIGHTNOTINTHISVIEWPORT"},
    {dd(760), "D3DERR_SCENE_IN_SCENE"},
    {dd(761), "D3DERR_SCENE_NOT_IN_SCENE"},
    {dd(762), "D3DERR_SCENE_BEGIN_FAILED"},
    {dd(763), "D3DERR_SCENE_END_FAILED"},
    {dd(770), "D3DERR_INBEGIN"},
    {dd(771), "D3DERR_NOTINBEGIN"},
    {dd(772), "D3DERR_NOVIEWPORTS"},
    {dd(773), "D3DERR_VIEWPORTDATANOTSET"},
    {dd(774), "D3DERR_VIEWPORTHASNODEVICE"},
    {dd(775), "D3DERR_NOCURRENTVIEWPORT"},
    {dd(2048), "D3DERR_INVALIDVERTEXFORMAT"},
    {dd(2050), "D3DERR_COLORKEYATTACHED"},
    {dd(2060), "D3DERR_VERTEXBUFFEROPTIMIZED"},
    {dd(2061), "D3DERR_VBUF_CREATE_FAILED"},
    {dd(2062), "D3DERR_VERTEXBUFFERLOCKED"},
    {dd(2070), "D3DERR_ZBUFFER_NOTPRESENT"},
    {dd(2071), "D3DERR_STENCILBUFFER_NOTPRESENT"},
    {dd(2072), "D3DERR_WRONGTEXTUREFORMAT"},
    {dd(2073), "D3DERR_UNSUPPORTEDCOLOROPERATION"},
    {dd(2074), "D3DERR_UNSUPPORTEDCOLORARG"},
    {dd(2075), "D3DERR_UNSUPPORTEDALPHAOPERATION"},
    {dd(2076), "D3DERR_UNSUPPORTEDALPHAARG"},
    {dd(2077), "D3DERR_TOOMANYOPERATIONS"},
    {dd(2078), "D3DERR_CONFLICTINGTEXTUREFILTER"},
    {dd(2079), "D3DERR_UNSUPPORTEDFACTORVALUE"},
    {dd(2081), "D3DERR_CONFLICTINGRENDERSTATE"},
    {dd(2082), "D3DERR_UNSUPPORTEDTEXTUREFILTER"},
    {dd(2083), "D3DERR_TOOMANYPRIMITIVES"},
    {dd(2084), "D3DERR_INVALIDMATRIX"},
    {dd(2085), "D3DERR_TOOMANYVERTICES"},
    {dd(2086), "D3DERR_CONFLICTINGTEXTUREPALETTE"},
    {dd(2100), "D3DERR_INVALIDSTATEBLOCK"},
    {dd(2101), "D3DERR_INBEGINSTATEBLOCK"},
    {dd(2102), "D3DERR_NOTINBEGINSTATEBLOCK"},
};

// The 1024-character buffer the driver name is kept in.
char gDriverName[1024];

// Writing byte by byte keeps the file layout independent of the host's byte order and needs no
// alignment of p. The value 0x4D42 is stored as 42 4D.
void putLE16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// Lowest byte first, as in putLE16: 54 becomes 36 00 00 00.
void putLE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

// ---- probe and error names ----------------------------------------------------

void qVidProbeDirectX(int32_t* version, int32_t* platform) {
  // Both values start at 0, so a caller gets 0 for whatever the probe leaves unwritten. Locals
  // also let either output pointer be null.
  uint32_t v = 0;
  int kind = 0;
  platVideoProbe(&v, &kind);
  if (version) *version = static_cast<int32_t>(v);
  if (platform) *platform = kind;
}

const char* qVidErrorText(int32_t code) {
  // The table holds unsigned codes while callers pass signed ones. Codes such as 0x887601C2 are
  // negative as int32_t, and the cast brings them back to the same bit pattern before the
  // comparison.
  for (const ErrorName& e : kErrorNames)
    if (e.code == static_cast<uint32_t>(code)) return e.name;
  return "Unknown Error";
}

// Code 0 passes through silently as success, and any other code is reported and answered with -1.
// Callers can therefore return this result directly, but the original code survives only in the
// report. The source and line are those of the failing call, handed on by the caller.
int32_t qVidErrorName(int32_t code, const char* source, int line) {
  if (code == 0) return 0;
  qErrReportf(kQErrLevel, source, line, "DirectDraw Error [%s]", qVidErrorText(code));
  if (code == kQVidErrOutOfVideoMemory) {
    int32_t total, freeBytes;
    qVidHookTable.videoMemory(-1, &total, &freeBytes);
    qVidHookTable.textureMemory(-1, &total, &freeBytes);
  }
  return -1;
}

// Takes a plain integer, so users of the internal header need not know PlatStatus. A status
// without a case of its own becomes the generic error and never 0, so an unfamiliar failure cannot
// pass for success.
int32_t qvid::resultCode(int32_t platStatus) {
  switch (static_cast<PlatStatus>(platStatus)) {
    case PlatStatus::Ok: return 0;
    case PlatStatus::InvalidArg: return kQVidErrInvalidParams;
    case PlatStatus::NoMemory: return kQVidErrOutOfMemory;
    case PlatStatus::Unsupported: return kQVidErrUnsupportedMode;
    case PlatStatus::NoDevice: return kQVidErrNoDirectDrawHw;
    case PlatStatus::Lost: return kQVidErrSurfaceLost;
    case PlatStatus::Busy: return kQVidErrSurfaceBusy;
    case PlatStatus::BadFormat: return kQVidErrInvalidPixelFormat;
    default: return kQVidErrGeneric;
  }
}

// The QVID_REPORT macro ends here. Ok maps to code 0, which qVidErrorName returns without
// reporting, so a status can be passed in without testing it first.
int32_t qvid::report(int32_t platStatus, const char* source, int line) {
  return qVidErrorName(resultCode(platStatus), source, line);
}

// ---- driver tweak ---------------------------------------------------------------

void qVidReadDisplayDriverName() {
  gDriverName[0] = '\0';
  std::snprintf(gDriverName, sizeof gDriverName, "%s", platDisplayDriverName(qvid::state().display));
  // Without a driver name the tweak file is not read at all, so its "default" section does not
  // apply either.
  if (!gDriverName[0]) return;
  // The comparison ignores case, as the driver may report its file name in capitals. This comes
  // before the file is read so that an entry there can still override it.
  if (strcasecmp(gDriverName, "nv3dd32.dll") == 0) qVidTexelPixelOffset = 0.0f;
  QRdrNode* tree = qRdrReadFile("tweaks.qrd", "qbd");
  if (!tree) return;
  QRdrNode* section = qRdrFindKey(tree, gDriverName);
  // The default section stands in only when the driver has no section of its own. A driver section
  // that lacks the offset key does not fall back to it.
  if (!section) section = qRdrFindKey(tree, "default");
  float offset;
  if (section && qRdrGetFloat(section, "texel_pixel_offset", &offset)) qVidTexelPixelOffset = offset;
  qRdrFree(tree);
}

// Returns the module's own buffer, which is empty until the name has been read and is overwritten
// in place by the next read.
const char* qVidGetDisplayDriverName() { return gDriverName; }

// ---- screenshots ----------------------------------------------------------------

CQScreenShot::CQScreenShot()
    : m_redMask(0xF800), m_greenMask(0x07E0), m_blueMask(0x001F), m_redBits(5), m_greenBits(6), m_blueBits(5) {
  std::memset(m_fileHeader, 0, sizeof m_fileHeader);
  std::memset(m_infoHeader, 0, sizeof m_infoHeader);
}

// The rows come from malloc in FromImage, so they must be released with free, not delete.
CQScreenShot::~CQScreenShot() { std::free(m_rows); }

int CQScreenShot::Capture() {
  QImage* copy = qVidCaptureBuffer(2);
  if (!copy) return 0;
  // The channel widths and masks must be fetched before FromImage runs, because it decodes the
  // pixels with these members.
  qVidGetColorBits(&m_redBits, &m_greenBits, &m_blueBits);
  qVidGetColorMasks(&m_redMask, &m_greenMask, &m_blueMask);
  int result = FromImage(copy);
  // The captured copy belongs to this function, and FromImage has already converted the pixels
  // into its own rows, so it is freed whether or not the conversion worked.
  qImgFree(copy);
  return result;
}

int CQScreenShot::FromImage(const QImage* image) {
  if (!image || !image->pixels || image->width < 0 || image->height < 0) return 0;
  const int32_t w = image->width, h = image->height;
  const uint32_t size = static_cast<uint32_t>(w) * static_cast<uint32_t>(h) * 3;
  // At least one byte is requested because malloc may return null for a size of 0, which would
  // make an empty image look like a failed allocation.
  uint8_t* rows = static_cast<uint8_t*>(std::malloc(std::max<uint32_t>(size, 1)));
  if (!rows) return 0;
  // The old rows are dropped only once the new block exists, so a failed allocation leaves the
  // previous picture and its size intact.
  std::free(m_rows);
  m_rows = rows;
  m_width = w;
  m_height = h;
  // Clearing first leaves the fields not set below, the colour counts at the end, at 0.
  std::memset(m_infoHeader, 0, sizeof m_infoHeader);
  putLE32(m_infoHeader + 0, 40);
  putLE32(m_infoHeader + 4, static_cast<uint32_t>(w));
  // In a BMP a positive height means that the bottom row comes first, which is why FlipRows must
  // run before the picture is written.
  putLE32(m_infoHeader + 8, static_cast<uint32_t>(h));
  putLE16(m_infoHeader + 12, 1);
  putLE16(m_infoHeader + 14, 24);
  putLE32(m_infoHeader + 16, 0);
  putLE32(m_infoHeader + 20, size);
  putLE32(m_infoHeader + 24, 2);
  putLE32(m_infoHeader + 28, 2);

  const int rb = m_redBits, gb = m_greenBits, bb = m_blueBits;
  // The pitch counts 16-bit pixels, not bytes, since it indexes a uint16_t pointer. Without a
  // positive pitch the rows are taken as tightly packed.
  const int32_t pitch = image->pitch > 0 ? image->pitch : w;
  const auto* px = static_cast<const uint16_t*>(image->pixels);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* out = m_rows + static_cast<size_t>(y) * static_cast<size_t>(w) * 3;
    for (int32_t x = 0; x < w; ++x) {
      uint32_t p = px[static_cast<ptrdiff_t>(y) * pitch + x];
      // A negative count shifts right, which lets one expression serve formats whose channels lie
      // above or below the top of a byte.
      auto shift = [](uint32_t v, int s) { return s >= 0 ? v << s : v >> -s; };
      // Bytes go out in BMP order: blue, green, red. Each shift puts the channel's top bit at bit
      // 7. With 5-6-5 blue moves left 3, green right 3 and red right 8, so white 0xFFFF becomes F8
      // FC F8. With 5-5-5 green moves right 2 and red right 7.
      out[3 * x + 0] = static_cast<uint8_t>(shift(p & m_blueMask, 8 - bb));
      out[3 * x + 1] = static_cast<uint8_t>(shift(p & m_greenMask, -(bb + gb - 8)));
      out[3 * x + 2] = static_cast<uint8_t>(shift(p & m_redMask, -(rb + gb + bb - 8)));
    }
  }
  FlipRows();
  return 1;
}

int CQScreenShot::SwapRows(int a, int b) {
  // Equal rows succeed before any range check, and swap_ranges below needs two ranges that do not
  // overlap.
  if (a == b) return 1;
  if (a < 0 || b < 0 || a >= m_height || b >= m_height || !m_rows) return 0;
  const size_t rowBytes = static_cast<size_t>(m_width) * 3;
  std::swap_ranges(m_rows + static_cast<size_t>(a) * rowBytes, m_rows + static_cast<size_t>(a + 1) * rowBytes,
                   m_rows + static_cast<size_t>(b) * rowBytes);
  return 1;
}

void CQScreenShot::FlipRows() {
  // Stopping at half the height keeps rows from being swapped back. With 5 rows, 0 trades with 4
  // and 1 with 3, while row 2 stays.
  for (int i = 0; i < m_height / 2; ++i) SwapRows(i, m_height - 1 - i);
}

int CQScreenShot::Write(const char* fileName) {
  if (!fileName) return 0;
  PlatFile f = platFileOpen(fileName, PlatAccess::Write, PlatDisposition::CreateAlways);
  if (f == kPlatFileInvalid) return 0;
  const uint32_t size = static_cast<uint32_t>(m_width) * static_cast<uint32_t>(m_height) * 3;
  // The low byte goes first, so the file begins with the letters BM.
  putLE16(m_fileHeader + 0, 0x4D42);
  // The 54 bytes are the 14-byte file header and the 40-byte info header, so 54 is also where the
  // pixels start. A 640 by 480 picture has 921600 pixel bytes and a file size of 921654.
  putLE32(m_fileHeader + 2, size + 54);
  putLE32(m_fileHeader + 6, 0);
  putLE32(m_fileHeader + 10, 54);
  uint32_t put = 0;
  // A short write counts as a failure, and after one failure the remaining writes are skipped.
  bool ok = platFileWrite(f, m_fileHeader, sizeof m_fileHeader, &put) && put == sizeof m_fileHeader;
  ok = ok && platFileWrite(f, m_infoHeader, sizeof m_infoHeader, &put) && put == sizeof m_infoHeader;
  if (size > 0) ok = ok && m_rows && platFileWrite(f, m_rows, size, &put) && put == size;
  // The close comes first in the expression so that it runs even after a failed write. A failing
  // close also makes the result 0.
  ok = platFileClose(f) && ok;
  return ok ? 1 : 0;
}

// ---- palettes ----------------------------------------------------------------------

int32_t qVidLoadPalette(const char* fileName) {
  qvid::State& s = qvid::state();
  // The name is remembered before the file is opened, so a null argument later retries the last
  // name given, even one that failed to load.
  if (fileName) std::snprintf(s.paletteName, sizeof s.paletteName, "%s", fileName);
  FILE* f = platFOpen(s.paletteName, "rb");
  if (!f) {
    std::fprintf(stderr, "QVID: could not open palette %s\n", s.paletteName);
    std::fflush(stderr);
    return kQVidNoPaletteFile;
  }
  // The file holds 256 red, green, blue triples; a shorter one changes nothing.
  uint8_t bytes[768];
  size_t got = std::fread(bytes, 1, sizeof bytes, f);
  std::fclose(f);
  if (got != sizeof bytes) {
    std::fprintf(stderr, "QVID: palette %s is too short\n", s.paletteName);
    std::fflush(stderr);
    return kQVidNoPaletteFile;
  }
  QVidPaletteEntry entries[256];
  for (int i = 0; i < 256; ++i) entries[i] = QVidPaletteEntry{bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2], 0};
  // If the video module is not open this refuses the colours, but the name is already kept, so
  // calling again with null after opening loads them.
  return qVidApplyPalette(entries);
}

int32_t qVidApplyPalette(const QVidPaletteEntry* entries) {
  qvid::State& s = qvid::state();
  if (!s.open) return kQVidNotOpen;
  // The state keeps the colours unadjusted, so repeated brightness changes do not add up. Passing
  // null sends the stored palette again with the current brightness; otherwise entries must hold
  // 256 colours.
  if (entries) std::memcpy(s.palette, entries, sizeof s.palette);
  QVidPaletteEntry copy[256];
  // Step 4, the start value, gives 0 and leaves colours alone. Step 6 gives +16, so 100 becomes
  // 116 and 250 is held at 255. Step 0 gives -32, so 20 becomes 0.
  const int offset = s.brightnessStep * 8 - 32;
  for (int i = 0; i < 256; ++i) {
    auto adjust = [&](uint8_t c) { return static_cast<uint8_t>(std::clamp(c + offset, 0, 255)); };
    copy[i] = QVidPaletteEntry{adjust(s.palette[i].red), adjust(s.palette[i].green), adjust(s.palette[i].blue),
                               s.palette[i].flags};
  }
  return qVidDriverTable.setPaletteEntries(0, 256, copy);
}

// These are the stored colours before brightness, not what the driver was sent. The pointer is
// into the shared state, so its contents change with the next palette applied.
const QVidPaletteEntry* qVidGetPalette() { return qvid::state().palette; }
