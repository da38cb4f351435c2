| Definitions shared by the string, list, formatting and file functions:
| the globals they use beyond rt.i's, and the library vectors they call.

rtStdIn		= -0x5c
rtMathSingBas	= -0x38
rtGraphicsBase	= -0x34
rtDosBase	= -0x2c
rtStdRast	= -0x10
rtConsole	= -0xc
rtStdOut	= -0x8

_LVORawPutChar	= -516
_LVORawDoFmt	= -522
_LVOAllocPooled	= -708
_LVOFreePooled	= -714

_LVOOpen	= -30
_LVORead	= -42
_LVOWrite	= -48
_LVOLock	= -84
_LVOUnLock	= -90
_LVOExamine	= -102
_LVOFPuts	= -342

_LVOMove	= -240
_LVOText	= -60

_LVOSPFix	= -30
_LVOSPFlt	= -36
_LVOSPTst	= -48
_LVOSPAbs	= -54
_LVOSPNeg	= -60
_LVOSPAdd	= -66
_LVOSPSub	= -72
_LVOSPMul	= -78
_LVOSPDiv	= -84
_LVOSPFloor	= -90

MODE_NEWFILE	= 1006
ACCESS_READ	= -2
| Bytes kept free between the end of formatted text and the stack pointer
| of the character routine, so that a long text cannot run into live frames.
FORMAT_MARGIN	= 256

| COPY_ESTR: A0 = destination E-string, A1 = source text, D0 = most
| characters to copy (already bounded by the destination's maximum).
| Copies up to a NUL or D0 characters, ends the text with a NUL and sets the
| length (unless setlen is 0); D1 = the characters copied. Uses A2.
	.macro	COPY_ESTR setlen=1
	movea.l	a0,a2
	moveq	#0,d1
.Lcopy\@:
	cmp.l	d0,d1
	beq.s	.Lterm\@
	move.b	(a1)+,(a2)+
	beq.s	.Lset\@
	addq.l	#1,d1
	bra.s	.Lcopy\@
.Lterm\@:
	clr.b	(a2)
.Lset\@:
.if \setlen
	move.w	d1,-2(a0)
.endif
	.endm

| BOUND_BY_MAX: D0 = the low 16 bits of the length argument at \off(sp),
| bounded by the maximum of the E-string in A0.
	.macro	BOUND_BY_MAX off
	moveq	#0,d0
	move.w	\off+2(sp),d0
	moveq	#0,d1
	move.w	-4(a0),d1
	cmp.l	d1,d0
	bls.s	.Lin\@
	move.l	d1,d0
.Lin\@:
	.endm

| OPEN_CONSOLE: when the program has no output handle, opens the console
| window and makes it the output; a console that cannot open ends the
| program with return code 20.
	.macro	OPEN_CONSOLE
	tst.l	rtStdOut(a4)
	bne.s	.Lhave\@
	move.l	d2,-(sp)
	lea	.Lname\@(pc),a0
	move.l	a0,d1
	move.l	#MODE_NEWFILE,d2
	movea.l	rtDosBase(a4),a6
	jsr	_LVOOpen(a6)
	move.l	(sp)+,d2
	tst.l	d0
	bne.s	.Lopen\@
	moveq	#20,d0
	move.l	d0,rtReturnCode(a4)
	movea.l	rtExitPoint(a4),a0
	jmp	(a0)
.Lname\@:
	.asciz	"CON:///100/Output/CLOSE"
	.even
.Lopen\@:
	move.l	d0,rtConsole(a4)
	move.l	d0,rtStdOut(a4)
.Lhave\@:
	.endm

| FORMAT_TO_BUFFER: A0 = format, A1 = data stream. Formats into the work
| buffer at rtStackBottom with a character routine that keeps the text
| below the stack pointer; afterwards A0 = the buffer, D0 = the length.
	.macro	FORMAT_TO_BUFFER
	lea	.Lput\@(pc),a2
	movea.l	rtStackBottom(a4),a3
	movea.l	4.w,a6
	jsr	_LVORawDoFmt(a6)
	movea.l	rtStackBottom(a4),a0
	movea.l	a0,a1
.Llen\@:
	tst.b	(a1)+
	bne.s	.Llen\@
	move.l	a1,d0
	sub.l	a0,d0
	subq.l	#1,d0
	bra.s	.Ldone\@
| The character routine: D0 = character, A3 = next free byte. Once the
| margin is reached the text ends there: the NUL goes to the free byte,
| which lies in the margin (or is the buffer's first byte), never below
| the buffer.
.Lput\@:
	move.l	a1,-(sp)
	lea	-FORMAT_MARGIN(sp),a1
	cmpa.l	a1,a3
	bcc.s	.Lfull\@
	move.b	d0,(a3)+
	movea.l	(sp)+,a1
	rts
.Lfull\@:
	clr.b	(a3)
	movea.l	(sp)+,a1
	rts
.Ldone\@:
	.endm
