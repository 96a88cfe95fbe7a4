/*
 * Turns a graphics failure into readable text and ends the program after a fatal one.
 * GraphicsErrorText looks the code up in a fixed table of DirectDraw names, then falls back on the
 * caller's description, then on the bare number. ErrorExit does not call it: it shows whatever
 * title and text it is given and leaves by an exception. Nothing is remembered between calls.
 */
#include "platform/ErrorHandler.h"

#include "platform/DirectDraw.h"
#include "platform/PlatformError.h"
#include "platform/host/host.h"

namespace {

// The DirectDraw codes we can name, by n of 0x88760000 + n.
struct NamedCode {
    int n;
    const char* name;
};

// Rows hold only the offset, and the lookup rebuilds the full code with MakeDDResult: 450 gives
// 0x887601C2, the value of DDERR_SURFACELOST. The search stops at the first match, so a repeated n
// would hide the later row; the order of the rows does not matter otherwise.
constexpr NamedCode Names[] = {
    {5, "DDERR_ALREADYINITIALIZED"},
    {10, "DDERR_CANNOTATTACHSURFACE"},
    {40, "DDERR_CURRENTLYNOTAVAIL"},
    {55, "DDERR_EXCEPTION"},
    {90, "DDERR_HEIGHTALIGN"},
    {95, "DDERR_INCOMPATIBLEPRIMARY"},
    {100, "DDERR_INVALIDCAPS"},
    {110, "DDERR_INVALIDCLIPLIST"},
    {120, "DDERR_INVALIDMODE"},
    {130, "DDERR_INVALIDOBJECT"},
    {145, "DDERR_INVALIDPIXELFORMAT"},
    {150, "DDERR_INVALIDRECT"},
    {160, "DDERR_LOCKEDSURFACES"},
    {210, "DDERR_NOCOLORCONVHW"},
    {212, "DDERR_NOCOOPERATIVELEVELSET"},
    {215, "DDERR_NOCOLORKEY"},
    {220, "DDERR_NOCOLORKEYHW"},
    {222, "DDERR_NODIRECTDRAWSUPPORT"},
    {225, "DDERR_NOEXCLUSIVEMODE"},
    {230, "DDERR_NOFLIPHW"},
    {250, "DDERR_NOMIRRORHW"},
    {255, "DDERR_NOTFOUND"},
    {260, "DDERR_NOOVERLAYHW"},
    {280, "DDERR_NORASTEROPHW"},
    {320, "DDERR_NOT8BITCOLOR"},
    {330, "DDERR_NOTEXTUREHW"},
    {335, "DDERR_NOVSYNCHW"},
    {340, "DDERR_NOZBUFFERHW"},
    {350, "DDERR_NOZOVERLAYHW"},
    {360, "DDERR_OUTOFCAPS"},
    {380, "DDERR_OUTOFVIDEOMEMORY"},
    {387, "DDERR_PALETTEBUSY"},
    {400, "DDERR_COLORKEYNOTSET"},
    {410, "DDERR_SURFACEALREADYATTACHED"},
    {420, "DDERR_SURFACEALREADYDEPENDENT"},
    {430, "DDERR_SURFACEBUSY"},
    {435, "DDERR_CANTLOCKSURFACE"},
    {440, "DDERR_SURFACEISOBSCURED"},
    {450, "DDERR_SURFACELOST"},
    {460, "DDERR_SURFACENOTATTACHED"},
    {470, "DDERR_TOOBIGHEIGHT"},
    {480, "DDERR_TOOBIGSIZE"},
    {490, "DDERR_TOOBIGWIDTH"},
    {510, "DDERR_UNSUPPORTEDFORMAT"},
    {537, "DDERR_VERTICALBLANKINPROGRESS"},
    {540, "DDERR_WASSTILLDRAWING"},
    {560, "DDERR_XALIGN"},
    {561, "DDERR_INVALIDDIRECTDRAWGUID"},
    {562, "DDERR_DIRECTDRAWALREADYCREATED"},
    {563, "DDERR_NODIRECTDRAWHW"},
    {564, "DDERR_PRIMARYSURFACEALREADYEXISTS"},
    {565, "DDERR_NOEMULATION"},
    {566, "DDERR_REGIONTOOSMALL"},
    {569, "DDERR_NOHWND"},
    {570, "DDERR_HWNDSUBCLASSED"},
    {571, "DDERR_HWNDALREADYSET"},
    {572, "DDERR_NOPALETTEATTACHED"},
    {573, "DDERR_NOPALETTEHW"},
    {574, "DDERR_BLTFASTCANTCLIP"},
    {575, "DDERR_NOBLTHW"},
    {576, "DDERR_NODDROPSHW"},
    {577, "DDERR_OVERLAYNOTVISIBLE"},
    {578, "DDERR_NOOVERLAYDEST"},
    {579, "DDERR_INVALIDPOSITION"},
    {580, "DDERR_NOTAOVERLAYSURFACE"},
    {581, "DDERR_EXCLUSIVEMODEALREADYSET"},
    {582, "DDERR_NOTFLIPPABLE"},
    {583, "DDERR_CANTDUPLICATE"},
    {584, "DDERR_NOTLOCKED"},
    {585, "DDERR_CANTCREATEDC"},
    {586, "DDERR_NODC"},
    {587, "DDERR_WRONGMODE"},
    {588, "DDERR_IMPLICITLYCREATED"},
    {589, "DDERR_NOTPALETTIZED"},
    {590, "DDERR_UNSUPPORTEDMODE"},
    {591, "DDERR_NOMIPMAPHW"},
    {592, "DDERR_INVALIDSURFACETYPE"},
    {600, "DDERR_NOOPTIMIZEHW"},
    {601, "DDERR_NOTLOADED"},
    {620, "DDERR_DCALREADYCREATED"},
    {630, "DDERR_NONONLOCALVIDMEM"},
    {640, "DDERR_CANTPAGELOCK"},
    {660, "DDERR_CANTPAGEUNLOCK"},
    {680, "DDERR_NOTPAGELOCKED"},
    {690, "DDERR_MOREDATA"},
    {695, "DDERR_VIDEONOTACTIVE"},
    {699, "DDERR_DEVICEDOESNTOWNSURFACE"},
};

} // namespace

// A name from the table wins even when a description was passed, and the description is then
// dropped.
std::string GraphicsErrorText(int32_t code, const std::string& description) {
    for (const NamedCode& entry : Names)
        if (code == MakeDDResult(entry.n)) return entry.name;
    // Codes with another prefix end up here, such as DDERR_INVALIDPARAMS and DDERR_GENERIC, as do
    // offsets the table lacks.
    if (!description.empty()) return "Non-DirectX error.\r\nError description: " + description;
    // The number is written as a signed decimal, so 0x80004005 reads as -2147467259.
    return "Non-DirectX error.\r\nNo error description is available for this error.\r\n"
           "Error number: " +
           std::to_string(code);
}

// ProcessEnd does not derive from std::exception, so a handler for that type lets it through,
// while a catch-all that does not rethrow would keep the program running.
void ErrorExit(const std::string& title, const std::string& text) {
    // The display is closed before the box is shown, so the message does not compete with the
    // game's own picture.
    CloseDisplay();
    // The box leaves its own line on stderr, whichever host shows it.
    host::MessageBox(title, text);
    EndProcess(1);
}
