# Windows, screens, drawing into rtStdRast, and input, with tag lists.
# MorphOS calls intuition, graphics and exec through the 68k emulation,
# AmigaOS4 through their interfaces.
	.include "rt.i"

	.set	rtStdRast, -0x10
	.set	rtIntuitionBase, -0x30
	.set	rtGraphicsBase, -0x34
	.set	rtMsgIaddr, -0x48
	.set	rtMsgCode, -0x44
	.set	rtIGraphics, -0xd8
	.set	rtIIntuition, -0xdc

	.set	emulD2, 0x08
	.set	emulD3, 0x0c
	.set	emulA0, 0x20

	.set	winRPort, 0x32
	.set	winIDCMPFlags, 0x52
	.set	winUserPort, 0x56
	.set	scrViewPort, 0x2c
	.set	scrRastPort, 0x54
	.set	imClass, 0x14
	.set	imCode, 0x18
	.set	imIAddress, 0x1c

	.set	IDCMP_MOUSEBUTTONS, 8
	.set	TAG_DONE, 0
	.set	TAG_IGNORE, 1
	.set	TAG_MORE, 2

# OSCALL base, iface, lvo, method, registers: a library call with its
# arguments in r4 upward, in the order of the 68k function's registers
# (named by their offsets in the emulation's register image); the result
# comes back in r3. Needs a frame; the volatile registers are lost.
	.macro	OSCALL base, iface, lvo, method, ra=, rb=, rc=, rd=, re=
.if OS4
	lwz	r3,\iface(r13)
	lwz	r0,\method(r3)
	mtctr	r0
	bctrl
.else
	.ifnb	\ra
	stw	r4,\ra(r2)
	.endif
	.ifnb	\rb
	stw	r5,\rb(r2)
	.endif
	.ifnb	\rc
	stw	r6,\rc(r2)
	.endif
	.ifnb	\rd
	stw	r7,\rd(r2)
	.endif
	.ifnb	\re
	stw	r8,\re(r2)
	.endif
	lwz	r0,\base(r13)
	stw	r0,emulA6(r2)
	li	r3,\lvo
	lwz	r0,emulCall(r2)
	mtctr	r0
	bctrl
.endif
	.endm

	.macro	SETAPEN			# r4 rastport, r5 pen
	OSCALL	rtGraphicsBase, rtIGraphics, -342, 0x11c, emulA1, emulD0
	.endm
	.macro	SETBPEN			# r4 rastport, r5 pen
	OSCALL	rtGraphicsBase, rtIGraphics, -348, 0x120, emulA1, emulD0
	.endm
	.macro	GETMSG			# r4 port -> r3 message or 0
	OSCALL	rtExecBase, rtIExec, -372, 0x144, emulA0
	.endm
	.macro	REPLYMSG		# r4 message
	OSCALL	rtExecBase, rtIExec, -378, 0x150, emulA1
	.endm
	.macro	WAITPORT		# r4 port
	OSCALL	rtExecBase, rtIExec, -384, 0x154, emulA0
	.endm

# OpenW(x, y, width, height, IDCMP, flags, title, screen, screen type,
# gadgets, tags) -> window or NIL. The last three arguments lie in the
# caller's frame; the screen type has no tag. The window's RastPort
# becomes rtStdRast.
	FUNC	P_OPENW
	stwu	r1,-112(r1)
	mflr	r0
	stw	r0,116(r1)
	addi	r11,r1,16
	lis	r12,0x8000
	ori	r0,r12,0x64		# WA_Left
	stw	r0,0(r11)
	stw	r3,4(r11)
	ori	r0,r12,0x65		# WA_Top
	stw	r0,8(r11)
	stw	r4,12(r11)
	ori	r0,r12,0x66		# WA_Width
	stw	r0,16(r11)
	stw	r5,20(r11)
	ori	r0,r12,0x67		# WA_Height
	stw	r0,24(r11)
	stw	r6,28(r11)
	ori	r0,r12,0x6a		# WA_IDCMP
	stw	r0,32(r11)
	stw	r7,36(r11)
	ori	r0,r12,0x6b		# WA_Flags
	stw	r0,40(r11)
	stw	r8,44(r11)
	ori	r0,r12,0x6e		# WA_Title
	stw	r0,48(r11)
	stw	r9,52(r11)
	ori	r0,r12,0x79		# WA_PubScreen
	stw	r0,56(r11)
	stw	r10,60(r11)
	ori	r0,r12,0x6c		# WA_Gadgets
	stw	r0,64(r11)
	lwz	r0,112+12(r1)
	stw	r0,68(r11)
	lwz	r0,112+16(r1)		# tags
	li	r3,TAG_DONE
	cmpwi	r0,0
	beq	.Low_end
	li	r3,TAG_MORE
.Low_end:
	stw	r3,72(r11)
	stw	r0,76(r11)
	li	r4,0
	mr	r5,r11
	OSCALL	rtIntuitionBase, rtIIntuition, -606, 0x1d8, emulA0, emulA1
	cmpwi	r3,0
	beq	.Low_done
	lwz	r0,winRPort(r3)
	stw	r0,rtStdRast(r13)
.Low_done:
	lwz	r0,116(r1)
	mtlr	r0
	addi	r1,r1,112
	blr

# OpenS(width, height, depth, type, title, tags) -> screen or NIL, like
# the Workbench screen; the type has no tag. The screen's RastPort becomes
# rtStdRast.
	FUNC	P_OPENS
	stwu	r1,-80(r1)
	mflr	r0
	stw	r0,84(r1)
	addi	r11,r1,16
	lis	r12,0x8000
	ori	r0,r12,0x47		# SA_LikeWorkbench
	stw	r0,0(r11)
	li	r0,1
	stw	r0,4(r11)
	ori	r0,r12,0x23		# SA_Width
	stw	r0,8(r11)
	stw	r3,12(r11)
	ori	r0,r12,0x24		# SA_Height
	stw	r0,16(r11)
	stw	r4,20(r11)
	ori	r0,r12,0x25		# SA_Depth
	stw	r0,24(r11)
	stw	r5,28(r11)
	ori	r0,r12,0x28		# SA_Title
	stw	r0,32(r11)
	stw	r7,36(r11)
	li	r0,TAG_IGNORE
	cmpwi	r8,0
	beq	.Los_more
	li	r0,TAG_MORE
.Los_more:
	stw	r0,40(r11)
	stw	r8,44(r11)
	li	r0,TAG_DONE
	stw	r0,48(r11)
	stw	r0,52(r11)
	li	r4,0
	mr	r5,r11
	OSCALL	rtIntuitionBase, rtIIntuition, -612, 0x1e0, emulA0, emulA1
	cmpwi	r3,0
	beq	.Los_done
	addi	r0,r3,scrRastPort
	stw	r0,rtStdRast(r13)
.Los_done:
	lwz	r0,84(r1)
	mtlr	r0
	addi	r1,r1,80
	blr

# CloseW(window): a window is closed and rtStdRast cleared; NIL does
# nothing.
	FUNC	P_CLOSEW
	cmpwi	r3,0
	beqlr
	li	r0,0
	stw	r0,rtStdRast(r13)
	ENTER
	mr	r4,r3
	OSCALL	rtIntuitionBase, rtIIntuition, -72, 0x68, emulA0
	LEAVE
	blr

# CloseS(screen): rtStdRast is cleared, also for NIL.
	FUNC	P_CLOSES
	li	r0,0
	stw	r0,rtStdRast(r13)
	cmpwi	r3,0
	beqlr
	ENTER
	mr	r4,r3
	OSCALL	rtIntuitionBase, rtIIntuition, -66, 0x64, emulA0
	LEAVE
	blr

# SetStdRast(rastport) -> the previous one.
	FUNC	P_SETSTDRAST
	lwz	r4,rtStdRast(r13)
	stw	r3,rtStdRast(r13)
	mr	r3,r4
	blr

# Plot(x, y, colour)
	FUNC	P_PLOT
	lwz	r6,rtStdRast(r13)
	cmpwi	r6,0
	beqlr
	ENTER
	stw	r3,8(r1)
	stw	r4,12(r1)
	mr	r4,r6
	SETAPEN
	lwz	r4,rtStdRast(r13)
	lwz	r5,8(r1)
	lwz	r6,12(r1)
	OSCALL	rtGraphicsBase, rtIGraphics, -324, 0x110, emulA1, emulD0, emulD1
	LEAVE
	blr

# Line(x1, y1, x2, y2, colour): drawn from the second point to the first.
	FUNC	P_LINE
	lwz	r8,rtStdRast(r13)
	cmpwi	r8,0
	beqlr
	ENTER
	stw	r3,8(r1)
	stw	r4,12(r1)
	stw	r5,16(r1)
	stw	r6,20(r1)
	mr	r4,r8
	mr	r5,r7
	SETAPEN
	lwz	r4,rtStdRast(r13)
	lwz	r5,16(r1)
	lwz	r6,20(r1)
	OSCALL	rtGraphicsBase, rtIGraphics, -240, 0xd8, emulA1, emulD0, emulD1
	lwz	r4,rtStdRast(r13)
	lwz	r5,8(r1)
	lwz	r6,12(r1)
	OSCALL	rtGraphicsBase, rtIGraphics, -246, 0xdc, emulA1, emulD0, emulD1
	LEAVE
	blr

# Box(x1, y1, x2, y2, colour): the corners are ordered first, since
# RectFill draws nothing, or worse, when they are not.
	FUNC	P_BOX
	lwz	r8,rtStdRast(r13)
	cmpwi	r8,0
	beqlr
	ENTER
	cmpw	r3,r5
	ble	.Lbx_x
	mr	r0,r3
	mr	r3,r5
	mr	r5,r0
.Lbx_x:
	cmpw	r4,r6
	ble	.Lbx_y
	mr	r0,r4
	mr	r4,r6
	mr	r6,r0
.Lbx_y:
	stw	r3,8(r1)
	stw	r4,12(r1)
	stw	r5,16(r1)
	stw	r6,20(r1)
	mr	r4,r8
	mr	r5,r7
	SETAPEN
	lwz	r4,rtStdRast(r13)
	lwz	r5,8(r1)
	lwz	r6,12(r1)
	lwz	r7,16(r1)
	lwz	r8,20(r1)
	OSCALL	rtGraphicsBase, rtIGraphics, -306, 0x104, emulA1, emulD0, emulD1, emulD2, emulD3
	LEAVE
	blr

# Colour(foreground, background)
	FUNC	P_COLOUR
	lwz	r6,rtStdRast(r13)
	cmpwi	r6,0
	beqlr
	ENTER
	stw	r4,8(r1)
	mr	r5,r3
	mr	r4,r6
	SETAPEN
	lwz	r4,rtStdRast(r13)
	lwz	r5,8(r1)
	SETBPEN
	LEAVE
	blr

# SetColour(screen, register, red, green, blue), each 0..255, as the top
# byte of SetRGB32's 32-bit values.
	FUNC	P_SETCOLOUR
	ENTER
	slwi	r8,r7,24
	slwi	r7,r6,24
	slwi	r6,r5,24
	mr	r5,r4
	addi	r4,r3,scrViewPort
	OSCALL	rtGraphicsBase, rtIGraphics, -852, 0x280, emulA0, emulD0, emulD1, emulD2, emulD3
	LEAVE
	blr

# MOUSEBUTTONS: makes sure that the window at 8(r1) reports mouse buttons.
	.macro	MOUSEBUTTONS
	lwz	r4,8(r1)
	lwz	r5,winIDCMPFlags(r4)
	andi.	r0,r5,IDCMP_MOUSEBUTTONS
	bne	.Lmb\@
	ori	r5,r5,IDCMP_MOUSEBUTTONS
	OSCALL	rtIntuitionBase, rtIIntuition, -150, 0x9c, emulA0, emulD0
.Lmb\@:
	.endm

# NEXTMSG: the next message of the window at 8(r1) in r3, waiting for one.
	.macro	NEXTMSG
.Lnm\@:
	lwz	r4,8(r1)
	lwz	r4,winUserPort(r4)
	GETMSG
	cmpwi	r3,0
	bne	.Lgot\@
	lwz	r4,8(r1)
	lwz	r4,winUserPort(r4)
	WAITPORT
	b	.Lnm\@
.Lgot\@:
	.endm

# REPLY: replies the message in r3; its class goes to 12(r1) and r5.
	.macro	REPLY
	lwz	r5,imClass(r3)
	stw	r5,12(r1)
	mr	r4,r3
	REPLYMSG
	lwz	r5,12(r1)
	.endm

# LeftMouse(window) -> TRUE when the one message taken, if any, is a mouse
# button's (press or release).
	FUNC	P_LEFTMOUSE
	ENTER
	stw	r3,8(r1)
	MOUSEBUTTONS
	lwz	r4,8(r1)
	lwz	r4,winUserPort(r4)
	GETMSG
	cmpwi	r3,0
	beq	.Llm_done
	REPLY
	rlwinm	r3,r5,29,31,31
	neg	r3,r3
.Llm_done:
	LEAVE
	blr

# WaitLeftMouse(window) -> TRUE once a mouse-button message came; other
# messages are replied and skipped.
	FUNC	P_WAITLEFTMOUSE
	ENTER
	stw	r3,8(r1)
	MOUSEBUTTONS
.Lwl_next:
	NEXTMSG
	REPLY
	andi.	r0,r5,IDCMP_MOUSEBUTTONS
	beq	.Lwl_next
	li	r3,-1
	LEAVE
	blr

# WaitIMessage(window) -> the class of the next message; its code,
# qualifier and IAddress stay for MsgCode, MsgQual and MsgIaddr.
	FUNC	P_WAITIMESSAGE
	ENTER
	stw	r3,8(r1)
	NEXTMSG
	lwz	r0,imIAddress(r3)
	stw	r0,rtMsgIaddr(r13)
	lwz	r0,imCode(r3)
	stw	r0,rtMsgCode(r13)
	REPLY
	mr	r3,r5
	LEAVE
	blr
