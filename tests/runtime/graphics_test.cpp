// Windows, screens, drawing and input on all three units, compared against
// the harness's call log: the 68k unit fills NewWindow and NewScreen
// structures, the PowerPC units build tag lists.
#include <gtest/gtest.h>

#include "runtime_fixture.h"

namespace qeltest::emu {
namespace {

namespace g = qel::rtg;

using Call = std::pair<std::string, std::vector<uint32_t>>;

// Each value is a separate bit, so masks combine with or: a close-window mask of 0x200 with mouse
// buttons added becomes 0x208.
constexpr uint32_t idcmpMouseButtons = 8, idcmpRawKey = 0x400, idcmpCloseWindow = 0x200;
// Control tags: tagDone ends a list, tagIgnore skips its own pair, and tagMore continues at the
// list whose address is its data, without coming back.
constexpr uint32_t tagDone = 0, tagIgnore = 1, tagMore = 2;

class Graphics : public RuntimeTest {
 protected:
  // Empties the harness log as it copies it, so a check sees just the calls made since the last
  // take. Tests also call it for that effect alone, to drop the calls of their own setup.
  std::vector<Call> takeLog() {
    std::vector<Call> calls;
    for (const auto& e : m->os().log) calls.emplace_back(e.name, e.args);
    m->os().log.clear();
    return calls;
  }
  // Installs a scratch block as stdRast. The drawing procedures make no calls while that global is
  // 0, so drawing tests need this first.
  uint32_t rastPort() {
    uint32_t rp = m->scratch(0x64);
    m->setGlobal(g::stdRast, rp);
    return rp;
  }
  uint32_t title() {
    uint32_t t = m->scratch(8);
    m->writeBytes(t, std::vector<uint8_t>{'T', 'i', 't', 'l', 'e', 0});
    return t;
  }
};

TEST_P(Graphics, OpenWDescribesTheWindowAndDrawsIntoIt) {
  // The screen and gadget addresses are arbitrary: the test compares them as numbers and does not
  // read through them.
  const uint32_t t = title(), screen = 0x00412340, gadgets = 0x00415550;
  for (uint32_t tags : {0u, 0x00416660u}) {
    // The ninth argument, 1, is found at offset 0x2e of the 68k structure; the PowerPC list has no
    // pair for it.
    CallResult r = call("P_OPENW", {10, 20, 300, 200, 0x208, 0xF, t, screen, 1, gadgets, tags});
    ASSERT_TRUE(r.ok()) << describe(r);
    ASSERT_NE(r.r0, 0u);
    // A window holds a pointer to its RastPort at 0x32, so the expected value is loaded from
    // there, unlike a screen's.
    EXPECT_EQ(global(g::stdRast), m->read32(r.r0 + 0x32));
    std::vector<Call> log = takeLog();
    ASSERT_EQ(log.size(), 1u);
    std::vector<uint32_t>& a = log[0].second;
    if (ppc()) {
      EXPECT_EQ(log[0].first, "OpenWindowTagList");
      EXPECT_EQ(a[0], 0u);
      // The comparison starts at a[2], after the leading arguments. The last pair is tagMore with
      // the caller's list, or tagDone with 0; since tags is 0 in that pass, it serves as the data
      // word both times.
      std::vector<uint32_t> want = {0x80000064, 10,   0x80000065, 20,     0x80000066, 300,        0x80000067,
                                    200,        0x8000006A, 0x208, 0x8000006B, 0xF,    0x8000006E, t,
                                    0x80000079, screen, 0x8000006C, gadgets, tags ? tagMore : tagDone, tags};
      EXPECT_EQ(std::vector<uint32_t>(a.begin() + 2, a.end()), want);
    } else {
      EXPECT_EQ(log[0].first, "OpenWindow");
      uint32_t nw = a[0];
      EXPECT_EQ(m->read16(nw + 0), 10);
      EXPECT_EQ(m->read16(nw + 2), 20);
      EXPECT_EQ(m->read16(nw + 4), 300);
      EXPECT_EQ(m->read16(nw + 6), 200);
      EXPECT_EQ(m->read16(nw + 8), 0xFFFF);  // DetailPen, BlockPen
      EXPECT_EQ(m->read32(nw + 0x0a), 0x208u);
      // The extension flag is expected on both passes, giving 0x4000F, so the tag pointer at 0x30
      // has to be valid or null even when the caller passes no tags.
      EXPECT_EQ(m->read32(nw + 0x0e), 0xFu | 0x40000u);  // WFLG_NW_EXTENDED
      EXPECT_EQ(m->read32(nw + 0x12), gadgets);
      EXPECT_EQ(m->read32(nw + 0x16), 0u);
      EXPECT_EQ(m->read32(nw + 0x1a), t);
      EXPECT_EQ(m->read32(nw + 0x1e), screen);
      EXPECT_EQ(m->read32(nw + 0x22), 0u);
      EXPECT_EQ(m->read16(nw + 0x26), 80);
      EXPECT_EQ(m->read16(nw + 0x28), 25);
      // Maximum width and height, 0xFFFF each, which puts no limit on sizing; the words before
      // them are the minimum, 80 by 25.
      EXPECT_EQ(m->read32(nw + 0x2a), 0xFFFFFFFFu);
      EXPECT_EQ(m->read16(nw + 0x2e), 1);
      EXPECT_EQ(m->read32(nw + 0x30), tags);
    }
  }
}

TEST_P(Graphics, OpenSDescribesTheScreen) {
  const uint32_t t = title();
  for (uint32_t tags : {0u, 0x00416660u}) {
    CallResult r = call("P_OPENS", {640, 480, 4, 0x8004, t, tags});
    ASSERT_TRUE(r.ok()) << describe(r);
    ASSERT_NE(r.r0, 0u);
    // The RastPort is embedded in the screen at 0x54, so stdRast gets an address computed from the
    // screen, not a pointer loaded from it.
    EXPECT_EQ(global(g::stdRast), r.r0 + 0x54);
    std::vector<Call> log = takeLog();
    ASSERT_EQ(log.size(), 1u);
    std::vector<uint32_t>& a = log[0].second;
    if (ppc()) {
      EXPECT_EQ(log[0].first, "OpenScreenTagList");
      EXPECT_EQ(a[0], 0u);
      // The mode word 0x8004 has no pair here, while the 68k structure carries it at 0x0c.
      std::vector<uint32_t> want = {0x80000047, 1, 0x80000023, 640, 0x80000024, 480, 0x80000025, 4, 0x80000028, t};
      if (tags) {
        want.insert(want.end(), {tagMore, tags});
      } else {
        // Without caller tags the tagMore pair becomes a tagIgnore pair and tagDone closes the
        // list. With tags no tagDone follows, because tagMore hands over for good.
        want.insert(want.end(), {tagIgnore, 0, tagDone, 0});
      }
      EXPECT_EQ(std::vector<uint32_t>(a.begin() + 2, a.end()), want);
    } else {
      EXPECT_EQ(log[0].first, "OpenScreen");
      uint32_t ns = a[0];
      EXPECT_EQ(m->read32(ns), 0u);  // LeftEdge, TopEdge
      EXPECT_EQ(m->read16(ns + 4), 640);
      EXPECT_EQ(m->read16(ns + 6), 480);
      EXPECT_EQ(m->read16(ns + 8), 4);
      EXPECT_EQ(m->read16(ns + 0x0a), 0x0001);  // DetailPen 0, BlockPen 1
      EXPECT_EQ(m->read16(ns + 0x0c), 0x8004);
      EXPECT_EQ(m->read16(ns + 0x0e), 0x100F);
      EXPECT_EQ(m->read32(ns + 0x10), 0u);
      EXPECT_EQ(m->read32(ns + 0x14), t);
      EXPECT_EQ(m->read32(ns + 0x18), 0u);
      EXPECT_EQ(m->read32(ns + 0x1c), 0u);
      EXPECT_EQ(m->read32(ns + 0x20), tags);
    }
  }
}

// A failed open returns 0 and must leave stdRast alone, so that later drawing still reaches the
// previous target. The one refuseWindows switch makes both opens fail.
TEST_P(Graphics, RefusedWindowsAndScreensKeepTheRastPort) {
  m->os().refuseWindows = true;
  m->setGlobal(g::stdRast, 0x1234);
  EXPECT_EQ(value("P_OPENW", {0, 0, 100, 100, 0, 0, 0, 0, 1, 0, 0}), 0u);
  EXPECT_EQ(value("P_OPENS", {320, 200, 2, 0, 0, 0}), 0u);
  EXPECT_EQ(global(g::stdRast), 0x1234u);
}

// Line moves to its second point and draws back to the first. Box sorts x and y separately and as
// signed numbers: corners (10,40) and (30,-20) become 10,-20,30,40, with -20 logged as 0xFFFFFFEC.
TEST_P(Graphics, DrawingGoesToTheStandardRastPort) {
  const uint32_t rp = rastPort();
  struct Case {
    const char* symbol;
    std::vector<Arg> args;
    std::vector<Call> calls;
  } cases[] = {
      {"P_PLOT", {5, 6, 3}, {{"SetAPen", {rp, 3}}, {"WritePixel", {rp, 5, 6}}}},
      {"P_PLOT", {-1, -2, 1}, {{"SetAPen", {rp, 1}}, {"WritePixel", {rp, 0xFFFFFFFF, 0xFFFFFFFE}}}},
      {"P_LINE", {10, 20, 30, 40, 1}, {{"SetAPen", {rp, 1}}, {"Move", {rp, 30, 40}}, {"Draw", {rp, 10, 20}}}},
      {"P_BOX", {10, 20, 30, 40, 2}, {{"SetAPen", {rp, 2}}, {"RectFill", {rp, 10, 20, 30, 40}}}},
      // Corners in any order reach RectFill ordered.
      {"P_BOX", {30, 40, 10, 20, 2}, {{"SetAPen", {rp, 2}}, {"RectFill", {rp, 10, 20, 30, 40}}}},
      {"P_BOX", {10, 40, 30, -20, 7}, {{"SetAPen", {rp, 7}}, {"RectFill", {rp, 10, 0xFFFFFFEC, 30, 40}}}},
      {"P_COLOUR", {4, 5}, {{"SetAPen", {rp, 4}}, {"SetBPen", {rp, 5}}}},
  };
  for (const auto& c : cases) {
    CallResult r = call(c.symbol, c.args);
    ASSERT_TRUE(r.ok()) << c.symbol << ": " << describe(r);
    // The whole log is compared, so an additional call or a different order fails too; setting the
    // pen has to come before drawing.
    EXPECT_EQ(takeLog(), c.calls) << c.symbol;
  }
}

TEST_P(Graphics, NothingIsDrawnAfterCloseW) {
  uint32_t win = value("P_OPENW", {0, 0, 100, 100, 0, 0, 0, 0, 1, 0, 0});
  ASSERT_NE(win, 0u);
  // Drops the OpenW call, so that the next take holds CloseW's work alone.
  takeLog();
  value("P_CLOSEW", {win});
  EXPECT_EQ(takeLog(), (std::vector<Call>{{"CloseWindow", {win}}}));
  // This zero is what makes the four drawing calls below do nothing, instead of drawing through
  // the RastPort of a closed window.
  EXPECT_EQ(global(g::stdRast), 0u);
  value("P_PLOT", {1, 2, 1});
  value("P_LINE", {1, 2, 3, 4, 1});
  value("P_BOX", {1, 2, 3, 4, 1});
  value("P_COLOUR", {1, 0});
  EXPECT_TRUE(takeLog().empty());
}

TEST_P(Graphics, ClosingNil) {
  const uint32_t rp = rastPort();
  value("P_CLOSES", {0});
  EXPECT_TRUE(takeLog().empty());
  EXPECT_EQ(global(g::stdRast), 0u);
  // CloseW of NIL clears the RastPort on the 68k and leaves it on the
  // PowerPC.
  m->setGlobal(g::stdRast, rp);
  // stdRast was set again just before, because CloseS had already cleared it and the units could
  // not be told apart otherwise.
  value("P_CLOSEW", {0});
  EXPECT_TRUE(takeLog().empty());
  EXPECT_EQ(global(g::stdRast), ppc() ? rp : 0u);
  uint32_t scr = m->os().makeScreen();
  value("P_CLOSES", {scr});
  EXPECT_EQ(takeLog(), (std::vector<Call>{{"CloseScreen", {scr}}}));
}

// The old value is returned on each unit, also for NIL. On the 68k a NIL argument therefore works
// as a query, while on the PowerPC it switches drawing off.
TEST_P(Graphics, SetStdRastGivesThePreviousOne) {
  m->setGlobal(g::stdRast, 0x1000);
  EXPECT_EQ(value("P_SETSTDRAST", {0x2000}), 0x1000u);
  EXPECT_EQ(global(g::stdRast), 0x2000u);
  // NIL keeps the RastPort on the 68k only.
  EXPECT_EQ(value("P_SETSTDRAST", {0}), 0x2000u);
  EXPECT_EQ(global(g::stdRast), ppc() ? 0u : 0x2000u);
}

TEST_P(Graphics, SetColourGivesEachSystemItsColourValues) {
  uint32_t scr = m->os().makeScreen();
  value("P_SETCOLOUR", {scr, 3, 255, 128, 16});
  // Each 8-bit component moves to the top byte of a 32-bit value: 128 becomes 0x80000000. The
  // first argument is the ViewPort inside the screen, at 0x2c.
  EXPECT_EQ(takeLog(), (std::vector<Call>{{"SetRGB32", {scr + 0x2c, 3, 0xFF000000, 0x80000000, 0x10000000}}}));
  if (!ppc()) {
    // Offset 0x14 is the library's version word. Below the limit the components shrink to four
    // bits: 255, 128 and 16 become 15, 8 and 1. The version is changed between two calls, so the
    // choice may not be remembered from the first.
    m->write16(m->libraryBase(Lib::Exec) + 0x14, 37);  // before SetRGB32 existed
    value("P_SETCOLOUR", {scr, 3, 255, 128, 16});
    EXPECT_EQ(takeLog(), (std::vector<Call>{{"SetRGB4", {scr + 0x2c, 3, 15, 8, 1}}}));
  }
}

// The message is replied to before the procedure returns, and from then on it belongs to its
// sender again. Its fields must therefore be read from the globals, not from the message.
TEST_P(Graphics, WaitIMessageKeepsTheMessageFields) {
  uint32_t win = m->os().makeWindow(idcmpRawKey);
  m->os().queueMessage(win, {idcmpRawKey, 0x45, 0x8001, 0x00ABCDE0});
  CallResult r = call("P_WAITIMESSAGE", {win});
  ASSERT_TRUE(r.ok()) << describe(r);
  EXPECT_EQ(r.r0, idcmpRawKey);
  EXPECT_EQ(global(g::msgIaddr), 0x00ABCDE0u);
  // Code and qualifier are two adjacent 16-bit words in the globals, the qualifier 2 bytes after
  // msgCode.
  EXPECT_EQ(m->read16(qeltest::emu::mem::globalsReg + static_cast<uint32_t>(g::msgCode)), 0x45);
  EXPECT_EQ(m->read16(qeltest::emu::mem::globalsReg + static_cast<uint32_t>(g::msgCode) + 2), 0x8001);
  std::vector<Call> log = takeLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].first, "ReplyMsg");
  if (!ppc()) {
    EXPECT_EQ(value("P_MSGCODE", {}), 0x45u);
    EXPECT_EQ(value("P_MSGQUALIFIER", {}), 0x8001u);
    EXPECT_EQ(value("P_MSGIADDR", {}), 0x00ABCDE0u);
  }
  // With nothing queued it waits, which the harness ends.
  r = call("P_WAITIMESSAGE", {win});
  // An empty port shows up as a fault that names WaitPort, so the test ends instead of hanging.
  EXPECT_EQ(r.outcome, CallResult::Fault);
  EXPECT_NE(r.fault.find("WaitPort"), std::string::npos) << r.fault;
}

TEST_P(Graphics, LeftMouseTakesOneMessage) {
  uint32_t win = m->os().makeWindow(idcmpCloseWindow);
  m->os().queueMessage(win, {idcmpRawKey, 0x20, 0, 0});
  m->os().queueMessage(win, {idcmpMouseButtons, 0x68, 0, 0});
  // A key press is consumed and is not the mouse.
  EXPECT_EQ(value("P_LEFTMOUSE", {win}), 0u);
  std::vector<Call> log = takeLog();
  ASSERT_EQ(log.size(), 2u);
  // The button bit is added to the mask the window already has, 0x200 | 8 = 0x208, so its close
  // events keep arriving.
  EXPECT_EQ(log[0], (Call{"ModifyIDCMP", {win, idcmpCloseWindow | idcmpMouseButtons}}));
  EXPECT_EQ(log[1].first, "ReplyMsg");
  EXPECT_EQ(m->os().pendingMessages(win), 1u);
  // The button message; the window already reports buttons.
  EXPECT_EQ(value("P_LEFTMOUSE", {win}), 0xFFFFFFFFu);
  log = takeLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].first, "ReplyMsg");
  // No message: FALSE at once.
  EXPECT_EQ(value("P_LEFTMOUSE", {win}), 0u);
  EXPECT_TRUE(takeLog().empty());
}

TEST_P(Graphics, WaitLeftMouseSkipsOtherMessages) {
  uint32_t win = m->os().makeWindow(0);
  m->os().queueMessage(win, {idcmpRawKey, 0x20, 0, 0});
  // 0xE8 is the left button code 0x68 with the release bit 0x80, so letting go of the button ends
  // the wait as well.
  m->os().queueMessage(win, {idcmpMouseButtons, 0xE8, 0, 0});
  m->os().queueMessage(win, {idcmpRawKey, 0x21, 0, 0});
  // The units agree just on a non-zero result: the PowerPC gives TRUE, the 68k the message class,
  // 8.
  EXPECT_EQ(value("P_WAITLEFTMOUSE", {win}), ppc() ? 0xFFFFFFFFu : idcmpMouseButtons);
  std::vector<Call> log = takeLog();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], (Call{"ModifyIDCMP", {win, idcmpMouseButtons}}));
  EXPECT_EQ(log[1].first, "ReplyMsg");
  EXPECT_EQ(log[2].first, "ReplyMsg");
  // The key press queued after the button stays in the port for the program's next read.
  EXPECT_EQ(m->os().pendingMessages(win), 1u);
}

QEL_ALL_UNITS(Graphics);

// The 68k-only helpers: Mouse, MouseX/MouseY, Gadget, SetTopaz.
class Graphics68k : public Graphics {};

// The hardware bits are low while a button is down. The result adds 1 for left, 2 for right and 4
// for middle, so left and right together give 3.
TEST_P(Graphics68k, MouseReadsTheButtonsFromTheHardware) {
  EXPECT_EQ(value("P_MOUSE", {}), 0u);
  m->write8(0xbfe001, 0xbf);  // CIA-A bit 6 low: left
  EXPECT_EQ(value("P_MOUSE", {}), 1u);
  m->write16(0xdff016, 0xfbff);  // POTGOR bit 10 low: right
  EXPECT_EQ(value("P_MOUSE", {}), 3u);
  m->write8(0xbfe001, 0xff);
  m->write16(0xdff016, 0xfeff);  // bit 8 low: middle
  EXPECT_EQ(value("P_MOUSE", {}), 4u);
}

TEST_P(Graphics68k, MousePositionIsSigned) {
  uint32_t win = m->os().makeWindow();
  // MouseX lies at 0x0e, after MouseY at 0x0c. The word 0xFFF6 must be sign-extended to give -10,
  // not 65526.
  m->write16(win + 0x0e, 0xFFF6);
  m->write16(win + 0x0c, 300);
  EXPECT_EQ(static_cast<int32_t>(value("P_MOUSEX", {win})), -10);
  EXPECT_EQ(static_cast<int32_t>(value("P_MOUSEY", {win})), 300);
}

// One caller buffer holds the parts in a row: gadget at 0, border at 0x2c, text at 0x3c, border
// points at 0x50. The result, buf + 120, is where a following gadget can be built.
TEST_P(Graphics68k, GadgetBuildsAGadgetWithBorderAndText) {
  uint32_t buf = m->scratch(128), head = m->scratch(4), text = m->scratch(4);
  // The 0xEE pattern exposes fields left unset as well as writes past the cleared part.
  m->fill(buf, 128, 0xEE);
  m->write32(head, 0x00001111);
  m->writeBytes(text, std::vector<uint8_t>{'O', 'K', 0});
  EXPECT_EQ(value("P_GADGET", {buf, head, 42, 3, 10, 20, 100, text}), buf + 120);
  // The new gadget goes in front: the head now points to it, and its first longword takes the old
  // head.
  EXPECT_EQ(m->read32(head), buf);
  EXPECT_EQ(m->read32(buf), 0x00001111u);  // NextGadget: the old head
  EXPECT_EQ(m->read16(buf + 4), 10);
  EXPECT_EQ(m->read16(buf + 6), 20);
  EXPECT_EQ(m->read16(buf + 8), 100);
  EXPECT_EQ(m->read16(buf + 0x0a), 12);
  EXPECT_EQ(m->read16(buf + 0x0c), 0x80);   // GFLG_SELECTED
  EXPECT_EQ(m->read16(buf + 0x0e), 0x101);  // GACT_RELVERIFY | GACT_TOGGLESELECT
  EXPECT_EQ(m->read16(buf + 0x10), 1);      // GTYP_BOOLGADGET
  EXPECT_EQ(m->read32(buf + 0x12), buf + 0x2c);
  EXPECT_EQ(m->read32(buf + 0x16), 0u);
  EXPECT_EQ(m->read32(buf + 0x1a), buf + 0x3c);
  EXPECT_EQ(m->read32(buf + 0x28), 42u);  // UserData
  // Border: pen 1, JAM1, five points.
  EXPECT_EQ(m->read32(buf + 0x30), 0x01000005u);
  EXPECT_EQ(m->read32(buf + 0x34), buf + 0x50);
  // The outline runs to width - 1 and height - 1, here 99 and 11, and repeats the first point to
  // close the box.
  const uint16_t points[] = {0, 0, 0, 11, 99, 11, 99, 0, 0, 0};
  for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(m->read16(buf + 0x50 + 2 * i), points[i]) << i;
  // IntuiText: pens 1/0, JAM2, centred, topaz 8.
  EXPECT_EQ(m->read32(buf + 0x3c) & 0xFFFFFF00u, 0x01000100u);
  // Topaz 8 characters are 8 pixels wide, so "OK" takes 16 and starts at 42. The top offset of 2
  // likewise centres 8 rows in a height of 12.
  EXPECT_EQ(m->read16(buf + 0x40), (100 - 16) / 2);
  EXPECT_EQ(m->read16(buf + 0x42), 2);
  uint32_t attr = m->read32(buf + 0x44);
  EXPECT_EQ(m->readCString(m->read32(attr)), "topaz.font");
  EXPECT_EQ(m->read16(attr + 4), 8);
  EXPECT_EQ(m->read32(buf + 0x48), text);
  EXPECT_EQ(m->read32(buf + 0x74), 0xEEEEEEEEu);  // past the 116 cleared bytes

  // No list, no flags, text wider than the gadget.
  m->writeBytes(text, std::vector<uint8_t>{'A', 'B', 'C', 0});
  EXPECT_EQ(value("P_GADGET", {buf, 0, 1, 0, 0, 0, 10, text}), buf + 120);
  EXPECT_EQ(m->read16(buf + 0x0c), 0);
  EXPECT_EQ(m->read16(buf + 0x0e), 1);
  // Three characters need 24 pixels in a gadget of 10, so the offset is -7: the text sticks out
  // equally on both sides and the field must be read as signed.
  EXPECT_EQ(static_cast<int16_t>(m->read16(buf + 0x40)), (10 - 24) / 2);
}

TEST_P(Graphics68k, SetTopazSetsTheFontOfTheRastPort) {
  value("P_SETTOPAZ", {11});
  std::vector<Call> log = takeLog();
  // With no RastPort set yet, the font is opened but SetFont is not called.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].first, "OpenFont");
  uint32_t attr = log[0].second[0];
  EXPECT_EQ(m->readCString(m->read32(attr)), "topaz.font");
  EXPECT_EQ(m->read16(attr + 4), 11);
  uint32_t rp = rastPort();
  value("P_SETTOPAZ", {8});
  log = takeLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1].first, "SetFont");
  EXPECT_EQ(log[1].second[0], rp);
  EXPECT_NE(log[1].second[1], 0u);
}

// The 68k helpers have a fixture class of their own because instantiation goes by fixture: tests
// on Graphics would run on the PowerPC units too.
INSTANTIATE_TEST_SUITE_P(Units, Graphics68k, ::testing::Values(qel::targetAmigaOS), targetName);

}  // namespace
}  // namespace qeltest::emu
