// The fake intuition and graphics: windows and screens are small real
// structures (so that code can follow their RastPort, ViewPort, UserPort
// and IDCMP fields), every call goes to the log, and intuition messages are
// scripted per window and handed out by exec's GetMsg.
#include "emu/emu.h"

namespace qeltest::emu {

namespace {

// Offsets in the system's structures, as far as the fakes fill them.
constexpr uint32_t winRPort = 0x32, winIDCMPFlags = 0x52, winUserPort = 0x56, winSize = 0x100;
// Each block is taken from scratch memory at its full size and zeroed, so a field the fakes don't
// fill reads as 0.
constexpr uint32_t scrSize = 0x200;
constexpr uint32_t rastPortSize = 0x64, msgPortSize = 0x22;
constexpr uint32_t imClass = 0x14, imCode = 0x18, imQualifier = 0x1a, imIAddress = 0x1c, imSize = 0x34;
constexpr uint32_t tagDone = 0, tagMore = 2, waIDCMP = 0x8000006a;

}  // namespace

// The log entry holds the first args register values in the order of the call's register list,
// then the extra words. The fakes log before they act, so a refused open is in the log too.
void FakeOs::logCall(const char* name, const OsCall& c, size_t args, std::vector<uint32_t> extra) {
  LogEntry e{name, std::vector<uint32_t>(c.arg, c.arg + args)};
  e.args.insert(e.args.end(), extra.begin(), extra.end());
  log.push_back(std::move(e));
}

// The window, its RastPort and its message port are separate blocks, tied together only by the
// addresses written into the window.
uint32_t FakeOs::makeWindow(uint32_t idcmp) {
  uint32_t win = m_.scratch(winSize), rp = m_.scratch(rastPortSize), port = m_.scratch(msgPortSize);
  m_.fill(win, winSize, 0);
  m_.fill(rp, rastPortSize, 0);
  m_.fill(port, msgPortSize, 0);
  m_.write32(win + winRPort, rp);
  m_.write32(win + winIDCMPFlags, idcmp);
  m_.write32(win + winUserPort, port);
  ports_[port];
  return win;
}

uint32_t FakeOs::makeScreen() {
  uint32_t scr = m_.scratch(scrSize);
  m_.fill(scr, scrSize, 0);
  return scr;
}

// The queue is found through the UserPort field as it stands now, so the window must have come
// from makeWindow or hold a readable port address. The class is not checked against the window's
// IDCMP flags: a scripted message arrives even if the program did not ask for it.
void FakeOs::queueMessage(uint32_t window, const IntuiMsg& msg) {
  uint32_t im = m_.scratch(imSize);
  m_.fill(im, imSize, 0);
  m_.write32(im + imClass, msg.cls);
  m_.write16(im + imCode, msg.code);
  m_.write16(im + imQualifier, msg.qualifier);
  m_.write32(im + imIAddress, msg.iaddress);
  ports_[m_.read32(window + winUserPort)].push_back(im);
}

size_t FakeOs::pendingMessages(uint32_t window) const {
  auto it = ports_.find(m_.read32(window + winUserPort));
  return it == ports_.end() ? 0 : it->second.size();
}

void FakeOs::addIntuition() {
  auto fn = [](auto f) { return std::function<uint32_t(OsCall&)>(f); };
  // The pairs of a tag list up to and with TAG_DONE or TAG_MORE.
  auto tags = [this](uint32_t list) {
    // A null list gives no pairs, and the limit of 64 ends a list without a terminator. A TAG_MORE
    // is kept with its address but not followed. For example, (waIDCMP, 0x200), (TAG_DONE, 0)
    // gives four words.
    std::vector<uint32_t> pairs;
    for (int i = 0; list && i < 64; ++i, list += 8) {
      uint32_t tag = m_.read32(list);
      pairs.push_back(tag);
      pairs.push_back(m_.read32(list + 4));
      if (tag == tagDone || tag == tagMore) break;
    }
    return pairs;
  };
  add({Lib::Intuition, "OpenWindow", -204, -1, {A0}, fn([this](OsCall& c) {
         logCall("OpenWindow", c, 1);
         return refuseWindows ? 0u : makeWindow(m_.read32(c.arg[0] + 0x0a));
       })});
  add({Lib::Intuition, "OpenWindowTagList", -606, 0x1d8, {A0, A1}, fn([this, tags](OsCall& c) {
         std::vector<uint32_t> pairs = tags(c.arg[1]);
         logCall("OpenWindowTagList", c, 2, pairs);
         uint32_t idcmp = 0;
         // When waIDCMP occurs more than once, the last value wins; without it the flags stay 0.
         for (size_t i = 0; i + 1 < pairs.size(); i += 2)
           if (pairs[i] == waIDCMP) idcmp = pairs[i + 1];
         return refuseWindows ? 0u : makeWindow(idcmp);
       })});
  // Only logs: the window's memory and its queue stay, so pendingMessages can still be asked after
  // the close.
  add({Lib::Intuition, "CloseWindow", -72, 0x68, {A0}, fn([this](OsCall& c) {
         logCall("CloseWindow", c, 1);
         return 0u;
       })});
  add({Lib::Intuition, "OpenScreen", -198, -1, {A0}, fn([this](OsCall& c) {
         logCall("OpenScreen", c, 1);
         // The one switch refuseWindows makes screens fail as well as windows.
         return refuseWindows ? 0u : makeScreen();
       })});
  add({Lib::Intuition, "OpenScreenTagList", -612, 0x1e0, {A0, A1}, fn([this, tags](OsCall& c) {
         logCall("OpenScreenTagList", c, 2, tags(c.arg[1]));
         return refuseWindows ? 0u : makeScreen();
       })});
  add({Lib::Intuition, "CloseScreen", -66, 0x64, {A0}, fn([this](OsCall& c) {
         logCall("CloseScreen", c, 1);
         return 1u;
       })});
  add({Lib::Intuition, "ModifyIDCMP", -150, 0x9c, {A0, D0}, fn([this](OsCall& c) {
         logCall("ModifyIDCMP", c, 2);
         m_.write32(c.arg[0] + winIDCMPFlags, c.arg[1]);
         return 1u;
       })});

  // Exec's message calls on the windows' ports.
  add({Lib::Exec, "GetMsg", -372, 0x144, {A0}, fn([this](OsCall& c) -> uint32_t {
         // An unknown port and an empty queue both give null. Messages leave in the order in which
         // they were queued, and the call is not logged.
         auto it = ports_.find(c.arg[0]);
         if (it == ports_.end() || it->second.empty()) return 0;
         uint32_t msg = it->second.front();
         it->second.erase(it->second.begin());
         return msg;
       })});
  add({Lib::Exec, "ReplyMsg", -378, 0x150, {A1}, fn([this](OsCall& c) {
         logCall("ReplyMsg", c, 1);
         return 0u;
       })});
  // Nothing can queue a message while the program waits, so an empty port is a fault instead of an
  // endless wait. The message stays queued; GetMsg has to take it.
  add({Lib::Exec, "WaitPort", -384, 0x154, {A0}, fn([this](OsCall& c) -> uint32_t {
         auto it = ports_.find(c.arg[0]);
         if (it == ports_.end() || it->second.empty()) {
           m_.osFault("WaitPort on a port that no message will reach");
           return 0;
         }
         return it->second.front();
       })});
}

void FakeOs::addGraphics() {
  auto fn = [](auto f) { return std::function<uint32_t(OsCall&)>(f); };
  // The order of regs is the order of the logged arguments: RectFill logs A1, then D0 to D3. Text
  // logs the string's address, not its characters.
  struct Logged {
    const char* name;
    int lvo, os4Offset;
    std::vector<Reg68> regs;
  };
  const Logged drawing[] = {
      {"SetAPen", -342, 0x11c, {A1, D0}},
      {"SetBPen", -348, 0x120, {A1, D0}},
      {"WritePixel", -324, 0x110, {A1, D0, D1}},
      {"Move", -240, 0xd8, {A1, D0, D1}},
      {"Draw", -246, 0xdc, {A1, D0, D1}},
      {"RectFill", -306, 0x104, {A1, D0, D1, D2, D3}},
      {"SetRGB32", -852, 0x280, {A0, D0, D1, D2, D3}},
      {"SetRGB4", -288, -1, {A0, D0, D1, D2, D3}},
      {"SetFont", -66, -1, {A1, A0}},
      {"Text", -60, 0x60, {A1, A0, D0}},
  };
  for (const auto& d : drawing) {
    // The handler outlives the local table, so it captures copies; a reference to d would dangle
    // once this method returns.
    const char* name = d.name;
    size_t n = d.regs.size();
    add({Lib::Graphics, name, d.lvo, d.os4Offset, d.regs, fn([this, name, n](OsCall& c) {
           logCall(name, c, n);
           return 0u;
         })});
  }
  // Succeeds for whatever is asked, with a new zeroed block per call, so two opens of the same
  // font give different addresses.
  add({Lib::Graphics, "OpenFont", -72, -1, {A0}, fn([this](OsCall& c) {
         logCall("OpenFont", c, 1);
         uint32_t font = m_.scratch(0x40);
         m_.fill(font, 0x40, 0);
         return font;
       })});
}

}  // namespace qeltest::emu
