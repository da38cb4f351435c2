| Windows, screens, drawing into rtStdRast, and input. The library calls
| follow the OS convention: D0, D1, A0 and A1 do not survive a call, A6
| does. OpenW, OpenS, Gadget and SetTopaz keep their structures inside
| their own code and fill them on every call.
	.include "rt.i"

rtStdRast	= -0x10
intuitionBase	= -0x30
graphicsBase	= -0x34
rtMsgIaddr	= -0x48
rtMsgCode	= -0x44
rtMsgQualifier	= -0x42

_LVOOpenWindow	= -204
_LVOCloseWindow	= -72
_LVOOpenScreen	= -198
_LVOCloseScreen	= -66
_LVOModifyIDCMP	= -150

_LVOSetAPen	= -342
_LVOSetBPen	= -348
_LVOWritePixel	= -324
_LVOMove	= -240
_LVODraw	= -246
_LVORectFill	= -306
_LVOSetRGB4	= -288
_LVOSetRGB32	= -852
_LVOOpenFont	= -72
_LVOSetFont	= -66

_LVOGetMsg	= -372
_LVOReplyMsg	= -378
_LVOWaitPort	= -384

IDCMP_MOUSEBUTTONS = 3			| bit number
WFLG_NW_EXTENDED = 18			| bit number

| Offsets in the system's structures.
winMouseY	= 0x0c
winMouseX	= 0x0e
winRPort	= 0x32
winIDCMPFlags	= 0x52
winUserPort	= 0x56
scrViewPort	= 0x2c
scrRastPort	= 0x54
imClass		= 0x14
imCode		= 0x18
imIAddress	= 0x1c

| OpenW(x, y, width, height, IDCMP, flags, title, screen, screen type,
| gadgets, tags) -> window or NIL; the window's RastPort becomes rtStdRast.
	FUNC	P_OPENW
	lea	.Low_nw(pc),a0
	move.w	46(sp),(a0)		| LeftEdge
	move.w	42(sp),2(a0)		| TopEdge
	move.w	38(sp),4(a0)		| Width
	move.w	34(sp),6(a0)		| Height
	move.w	#0xffff,8(a0)		| DetailPen, BlockPen 255
	move.l	28(sp),10(a0)		| IDCMPFlags
	move.l	24(sp),d0
	bset	#WFLG_NW_EXTENDED,d0
	move.l	d0,14(a0)		| Flags
	move.l	8(sp),18(a0)		| FirstGadget
	clr.l	22(a0)			| CheckMark
	move.l	20(sp),26(a0)		| Title
	move.l	16(sp),30(a0)		| Screen
	clr.l	34(a0)			| BitMap
	move.w	#80,38(a0)		| MinWidth
	move.w	#25,40(a0)		| MinHeight
	move.w	#-1,42(a0)		| MaxWidth
	move.w	#-1,44(a0)		| MaxHeight
	move.w	14(sp),46(a0)		| Type
	move.l	4(sp),48(a0)		| Extension: the tags
	movea.l	intuitionBase(a4),a6
	jsr	_LVOOpenWindow(a6)
	tst.l	d0
	beq	.Low_done
	movea.l	d0,a0
	move.l	winRPort(a0),rtStdRast(a4)
.Low_done:
	rts
	.even
.Low_nw:				| ExtNewWindow
	.space	52

| OpenS(width, height, depth, view modes, title, tags) -> screen or NIL;
| the screen's RastPort becomes rtStdRast.
	FUNC	P_OPENS
	lea	.Los_ns(pc),a0
	clr.l	(a0)			| LeftEdge, TopEdge
	move.w	26(sp),4(a0)		| Width
	move.w	22(sp),6(a0)		| Height
	move.w	18(sp),8(a0)		| Depth
	move.w	#0x0001,10(a0)		| DetailPen 0, BlockPen 1
	move.w	14(sp),12(a0)		| ViewModes
	move.w	#0x100f,14(a0)		| Type: CUSTOMSCREEN | NS_EXTENDED
	clr.l	16(a0)			| Font
	move.l	8(sp),20(a0)		| DefaultTitle
	clr.l	24(a0)			| Gadgets
	clr.l	28(a0)			| CustomBitMap
	move.l	4(sp),32(a0)		| Extension: the tags
	movea.l	intuitionBase(a4),a6
	jsr	_LVOOpenScreen(a6)
	tst.l	d0
	beq	.Los_done
	movea.l	d0,a0
	lea	scrRastPort(a0),a0
	move.l	a0,rtStdRast(a4)
.Los_done:
	rts
	.even
.Los_ns:				| ExtNewScreen
	.word	0, 0, 0, 0, 0, 0x0001, 0x8000, 0x100f
	.long	0, 0, 0, 0, 0

| CloseW(window): rtStdRast is cleared, also for NIL.
	FUNC	P_CLOSEW
	clr.l	rtStdRast(a4)
	move.l	4(sp),d0
	beq	.Lcw_done
	movea.l	d0,a0
	movea.l	intuitionBase(a4),a6
	jsr	_LVOCloseWindow(a6)
.Lcw_done:
	rts

| CloseS(screen): rtStdRast is cleared, also for NIL.
	FUNC	P_CLOSES
	clr.l	rtStdRast(a4)
	move.l	4(sp),d0
	beq	.Lcs_done
	movea.l	d0,a0
	movea.l	intuitionBase(a4),a6
	jsr	_LVOCloseScreen(a6)
.Lcs_done:
	rts

| SetStdRast(rastport) -> the previous one; NIL keeps it.
	FUNC	P_SETSTDRAST
	move.l	rtStdRast(a4),d0
	move.l	4(sp),d1
	beq	.Lsr_keep
	move.l	d1,rtStdRast(a4)
.Lsr_keep:
	rts

| SETAPEN off: SetAPen(rtStdRast, the argument at off(sp)) with A6 set to
| graphics; branches to the label `no` when there is no RastPort.
	.macro	SETAPEN off, no
	move.l	rtStdRast(a4),d0
	beq	\no
	movea.l	d0,a1
	movea.l	graphicsBase(a4),a6
	move.l	\off(sp),d0
	jsr	_LVOSetAPen(a6)
	movea.l	rtStdRast(a4),a1
	.endm

| Plot(x, y, colour)
	FUNC	P_PLOT
	SETAPEN	4, .Lpl_done
	move.l	12(sp),d0
	move.l	8(sp),d1
	jsr	_LVOWritePixel(a6)
.Lpl_done:
	rts

| Line(x1, y1, x2, y2, colour): drawn from the second point to the first.
	FUNC	P_LINE
	SETAPEN	4, .Lln_done
	move.l	12(sp),d0
	move.l	8(sp),d1
	jsr	_LVOMove(a6)
	movea.l	rtStdRast(a4),a1
	move.l	20(sp),d0
	move.l	16(sp),d1
	jsr	_LVODraw(a6)
.Lln_done:
	rts

| Box(x1, y1, x2, y2, colour): the corners are ordered first, since
| RectFill draws nothing, or worse, when they are not.
	FUNC	P_BOX
	SETAPEN	4, .Lbx_done
	move.l	d3,-(sp)
	move.l	24(sp),d0
	move.l	16(sp),d2
	cmp.l	d2,d0
	ble	.Lbx_x
	exg	d0,d2
.Lbx_x:
	move.l	20(sp),d1
	move.l	12(sp),d3
	cmp.l	d3,d1
	ble	.Lbx_y
	exg	d1,d3
.Lbx_y:
	jsr	_LVORectFill(a6)
	move.l	(sp)+,d3
.Lbx_done:
	rts

| Colour(foreground, background)
	FUNC	P_COLOUR
	SETAPEN	8, .Lco_done
	move.l	4(sp),d0
	jsr	_LVOSetBPen(a6)
.Lco_done:
	rts

| SetColour(screen, register, red, green, blue), each 0..255: SetRGB32
| with the value in the top byte from exec 39 on, SetRGB4 with the top
| four bits before.
	FUNC	P_SETCOLOUR
	move.l	d3,-(sp)
	movea.l	24(sp),a0
	lea	scrViewPort(a0),a0
	move.l	20(sp),d0
	move.l	16(sp),d1
	move.l	12(sp),d2
	move.l	8(sp),d3
	movea.l	4.w,a6
	cmpi.w	#39,0x14(a6)
	movea.l	graphicsBase(a4),a6
	bcs	.Lsc_old
	swap	d1
	clr.w	d1
	lsl.l	#8,d1
	swap	d2
	clr.w	d2
	lsl.l	#8,d2
	swap	d3
	clr.w	d3
	lsl.l	#8,d3
	jsr	_LVOSetRGB32(a6)
	bra	.Lsc_done
.Lsc_old:
	lsr.l	#4,d1
	lsr.l	#4,d2
	lsr.l	#4,d3
	jsr	_LVOSetRGB4(a6)
.Lsc_done:
	move.l	(sp)+,d3
	rts

| MOUSEBUTTONS off: makes sure that the window at off(sp) reports mouse
| buttons.
	.macro	MOUSEBUTTONS off
	movea.l	\off(sp),a0
	move.l	winIDCMPFlags(a0),d0
	btst	#IDCMP_MOUSEBUTTONS,d0
	bne	.Lmb\@
	bset	#IDCMP_MOUSEBUTTONS,d0
	movea.l	intuitionBase(a4),a6
	jsr	_LVOModifyIDCMP(a6)
.Lmb\@:
	.endm

| NEXTMSG off, got: the next message of the window at off(sp), waiting
| for one; goes to `got` with it in D0 and A6 set to exec.
	.macro	NEXTMSG off, got
	movea.l	4.w,a6
.Lnm\@:
	movea.l	\off(sp),a0
	movea.l	winUserPort(a0),a0
	jsr	_LVOGetMsg(a6)
	tst.l	d0
	bne	\got
	movea.l	\off(sp),a0
	movea.l	winUserPort(a0),a0
	jsr	_LVOWaitPort(a6)
	bra	.Lnm\@
	.endm

| REPLY: replies the message in D0 and leaves its class in D0.
	.macro	REPLY
	movea.l	d0,a1
	move.l	imClass(a1),-(sp)
	jsr	_LVOReplyMsg(a6)
	move.l	(sp)+,d0
	.endm

| LeftMouse(window) -> TRUE when the one message taken, if any, is a mouse
| button's (press or release).
	FUNC	P_LEFTMOUSE
	MOUSEBUTTONS 4
	movea.l	4(sp),a0
	movea.l	winUserPort(a0),a0
	movea.l	4.w,a6
	jsr	_LVOGetMsg(a6)
	tst.l	d0
	beq	.Llm_done
	REPLY
	btst	#IDCMP_MOUSEBUTTONS,d0
	sne	d0
	extb.l	d0
.Llm_done:
	rts

| WaitLeftMouse(window) -> the class of the first mouse-button message;
| other messages are replied and skipped.
	FUNC	P_WAITLEFTMOUSE
	MOUSEBUTTONS 4
.Lwl_next:
	NEXTMSG	4, .Lwl_got
.Lwl_got:
	REPLY
	btst	#IDCMP_MOUSEBUTTONS,d0
	beq	.Lwl_next
	rts

| WaitIMessage(window) -> the class of the next message; its code,
| qualifier and IAddress stay for MsgCode, MsgQualifier and MsgIaddr.
	FUNC	P_WAITIMESSAGE
	NEXTMSG	4, .Lwi_got
.Lwi_got:
	movea.l	d0,a1
	move.l	imIAddress(a1),rtMsgIaddr(a4)
	move.l	imCode(a1),rtMsgCode(a4)
	REPLY
	rts

	FUNC	P_MSGCODE
	moveq	#0,d0
	move.w	rtMsgCode(a4),d0
	rts

	FUNC	P_MSGQUALIFIER
	moveq	#0,d0
	move.w	rtMsgQualifier(a4),d0
	rts

	FUNC	P_MSGIADDR
	move.l	rtMsgIaddr(a4),d0
	rts

| Mouse() -> buttons now down, read from the hardware: bit 0 left (CIA-A
| port A bit 6 low), bit 1 right and bit 2 middle (POTGOR bits 10 and 8
| low).
	FUNC	P_MOUSE
	moveq	#0,d0
	btst	#6,0xbfe001
	bne	.Lms_right
	bset	#0,d0
.Lms_right:
	move.w	0xdff016,d1
	btst	#10,d1
	bne	.Lms_middle
	bset	#1,d0
.Lms_middle:
	btst	#8,d1
	bne	.Lms_done
	bset	#2,d0
.Lms_done:
	rts

| MouseX(window) and MouseY(window): the mouse position relative to the
| window, which is negative left of or above it.
	FUNC	P_MOUSEX
	movea.l	4(sp),a0
	move.w	winMouseX(a0),d0
	ext.l	d0
	rts

	FUNC	P_MOUSEY
	movea.l	4(sp),a0
	move.w	winMouseY(a0),d0
	ext.l	d0
	rts

| Gadget(buffer, list, id, flags, x, y, width, text) -> buffer + 120: a
| boolean gadget with a five-point border and its centred text, built in
| the buffer (Gadget at 0, Border at 0x2c, IntuiText at 0x3c, border points
| at 0x50) and put in front of the list whose head is at `list`, if any.
| Flags: bit 0 toggles, bit 1 starts selected.
	FUNC	P_GADGET
	movea.l	32(sp),a0
	movea.l	a0,a1
	moveq	#28,d0
.Lgd_clear:
	clr.l	(a1)+
	dbra	d0,.Lgd_clear
	move.w	18(sp),4(a0)		| LeftEdge
	move.w	14(sp),6(a0)		| TopEdge
	move.w	10(sp),8(a0)		| Width
	move.w	#12,10(a0)		| Height
	move.l	20(sp),d1
	moveq	#0,d0
	btst	#1,d1
	beq	.Lgd_flags
	move.w	#0x80,d0		| GFLG_SELECTED
.Lgd_flags:
	move.w	d0,12(a0)
	moveq	#1,d0			| GACT_RELVERIFY
	btst	#0,d1
	beq	.Lgd_act
	ori.w	#0x100,d0		| GACT_TOGGLESELECT
.Lgd_act:
	move.w	d0,14(a0)
	move.w	#1,16(a0)		| GTYP_BOOLGADGET
	lea	0x2c(a0),a1
	move.l	a1,18(a0)		| GadgetRender: the border
	lea	0x3c(a0),a1
	move.l	a1,26(a0)		| GadgetText
	move.l	24(sp),40(a0)		| UserData: the id
	move.b	#1,0x30(a0)		| Border FrontPen; JAM1
	move.b	#5,0x33(a0)		| Count
	lea	0x50(a0),a1
	move.l	a1,0x34(a0)		| XY
	move.l	8(sp),d0
	subq.l	#1,d0
	move.w	#11,0x56(a0)		| (0,0) (0,11) (width-1,11) (width-1,0) (0,0)
	move.w	d0,0x58(a0)
	move.w	#11,0x5a(a0)
	move.w	d0,0x5c(a0)
	move.b	#1,0x3c(a0)		| IntuiText FrontPen
	move.b	#1,0x3e(a0)		| DrawMode JAM2
	moveq	#0,d1
	move.l	4(sp),d0
	beq	.Lgd_len
	movea.l	d0,a1
.Lgd_count:
	tst.b	(a1)+
	beq	.Lgd_len
	addq.l	#1,d1
	bra	.Lgd_count
.Lgd_len:
	lsl.l	#3,d1
	move.l	8(sp),d0
	sub.l	d1,d0
	divs.l	#2,d0
	move.w	d0,0x40(a0)		| LeftEdge: centred
	move.w	#2,0x42(a0)		| TopEdge
	lea	.Lgd_name(pc),a1
	move.l	a1,d0
	lea	.Lgd_attr(pc),a1
	move.l	d0,(a1)
	move.l	a1,0x44(a0)		| ITextFont
	move.l	4(sp),0x48(a0)		| IText
	move.l	28(sp),d0
	beq	.Lgd_done
	movea.l	d0,a1
	move.l	(a1),(a0)
	move.l	a0,(a1)
.Lgd_done:
	lea	120(a0),a0
	move.l	a0,d0
	rts
	.even
.Lgd_attr:				| TextAttr
	.long	0
	.word	8
	.byte	0, 0x60
.Lgd_name:
	.asciz	"topaz.font"
	.even

| SetTopaz(size): topaz at that size for rtStdRast, when the font opens.
	FUNC	P_SETTOPAZ
	lea	.Lst_name(pc),a1
	move.l	a1,d0
	lea	.Lst_attr(pc),a0
	move.l	d0,(a0)
	move.w	6(sp),4(a0)
	movea.l	graphicsBase(a4),a6
	jsr	_LVOOpenFont(a6)
	tst.l	d0
	beq	.Lst_done
	move.l	rtStdRast(a4),d1
	beq	.Lst_done
	movea.l	d1,a1
	movea.l	d0,a0
	jsr	_LVOSetFont(a6)
.Lst_done:
	rts
	.even
.Lst_attr:
	.long	0
	.word	8
	.byte	0, 0x60
.Lst_name:
	.asciz	"topaz.font"
	.even
