# Definitions shared by the string, list, formatting and file functions:
# the globals they use beyond rt.i's, their OS calls, and the steps that
# several of them repeat.

	.set	rtTaskPool, -0x78
	.set	rtStdIn, -0x5c
	.set	rtGraphicsBase, -0x34
	.set	rtDosBase, -0x2c
	.set	rtStdRast, -0x10
	.set	rtConsole, -0xc
	.set	rtStdOut, -0x8
	.set	rtOldFormatter, -0xc4
	.set	rtIDos, -0xd4
	.set	rtIGraphics, -0xd8

	.set	emulD2, 0x08
	.set	emulD3, 0x0c
	.set	emulA0, 0x20
	.set	emulA2, 0x28
	.set	emulA3, 0x2c

	.set	LVOAllocPooled, -708
	.set	LVOFreePooled, -714
	.set	LVORawDoFmt, -522
	.set	IExecAllocPooled, 0x6c
	.set	IExecFreePooled, 0xa8
	.set	IExecRawDoFmt, 0xcc
	.set	IExecDebugPrintF, 0x2ec

	.set	LVOOpen, -30
	.set	LVORead, -42
	.set	LVOWrite, -48
	.set	LVOLock, -84
	.set	LVOUnLock, -90
	.set	LVOExamine, -102
	.set	LVOVFPrintf, -354
	.set	IDosOpen, 0x4c
	.set	IDosRead, 0x54
	.set	IDosWrite, 0x58
	.set	IDosLock, 0x70
	.set	IDosUnLock, 0x74
	.set	IDosExamine, 0x7c
	.set	IDosVFPrintf, 0x144

	.set	LVOMove, -240
	.set	LVOText, -60
	.set	IGfxMove, 0xd8
	.set	IGfxText, 0x60

	.set	MODE_NEWFILE, 1006
	.set	ACCESS_READ, -2
# Bytes kept free between the end of formatted text and r1: RawDoFmt and
# the emulation's calls of the character routine run below r1, so the
# stack's reserve (as FreeStack counts it) stays free for them.
	.set	FORMAT_MARGIN, STACK_RESERVE

# EMUL_CALL lvo, base: calls the 68k library function through the
# emulation, the registers already in the image.
	.macro	EMUL_CALL lvo, base
	lwz	r0,\base(r13)
	stw	r0,emulA6(r2)
	li	r3,\lvo
	lwz	r0,emulCall(r2)
	mtctr	r0
	bctrl
	.endm

# IFACE_CALL iface, offset: calls an AmigaOS4 interface method; arguments
# in r4 onward.
	.macro	IFACE_CALL iface, offset
	lwz	r3,\iface(r13)
	lwz	r0,\offset(r3)
	mtctr	r0
	bctrl
	.endm

# DOS_CALL lvo, offset: a dos function with its arguments D1, D2, D3 in
# r4, r5, r6 -> r3. Needs a frame; volatile registers are lost.
	.macro	DOS_CALL lvo, offset
.if OS4
	IFACE_CALL rtIDos, \offset
.else
	stw	r4,emulD1(r2)
	stw	r5,emulD2(r2)
	stw	r6,emulD3(r2)
	EMUL_CALL \lvo, rtDosBase
.endif
	.endm

# RAWDOFMT: exec RawDoFmt(format r4, data r5, routine r6, data r7).
	.macro	RAWDOFMT
.if OS4
	IFACE_CALL rtIExec, IExecRawDoFmt
.else
	stw	r4,emulA0(r2)
	stw	r5,emulA1(r2)
	stw	r6,emulA2(r2)
	stw	r7,emulA3(r2)
	EMUL_CALL LVORawDoFmt, rtExecBase
.endif
	.endm

# GFX_MOVE: graphics Move(rastport r4, x r5, y r6).
	.macro	GFX_MOVE
.if OS4
	IFACE_CALL rtIGraphics, IGfxMove
.else
	stw	r4,emulA1(r2)
	stw	r5,emulD0(r2)
	stw	r6,emulD1(r2)
	EMUL_CALL LVOMove, rtGraphicsBase
.endif
	.endm

# GFX_TEXT: graphics Text(rastport r4, text r5, count r6).
	.macro	GFX_TEXT
.if OS4
	IFACE_CALL rtIGraphics, IGfxText
.else
	stw	r4,emulA1(r2)
	stw	r5,emulA0(r2)
	stw	r6,emulD0(r2)
	EMUL_CALL LVOText, rtGraphicsBase
.endif
	.endm

# ALLOC_POOLED: r3 pool, r4 size -> r3 block or 0.
	.macro	ALLOC_POOLED
.if OS4
	mr	r5,r4
	mr	r4,r3
	IFACE_CALL rtIExec, IExecAllocPooled
.else
	stw	r3,emulA0(r2)
	stw	r4,emulD0(r2)
	EMUL_CALL LVOAllocPooled, rtExecBase
.endif
	.endm

# FREE_POOLED: r4 pool, r5 block, r6 size.
	.macro	FREE_POOLED
.if OS4
	IFACE_CALL rtIExec, IExecFreePooled
.else
	stw	r4,emulA0(r2)
	stw	r5,emulA1(r2)
	stw	r6,emulD0(r2)
	EMUL_CALL LVOFreePooled, rtExecBase
.endif
	.endm

# FRAME n / UNFRAME n: a frame of n bytes, the caller's LR saved above it.
	.macro	FRAME n
	stwu	r1,-\n(r1)
	mflr	r0
	stw	r0,\n+4(r1)
	.endm

	.macro	UNFRAME n
	lwz	r0,\n+4(r1)
	mtlr	r0
	addi	r1,r1,\n
	.endm

# COPY_ESTR: r3 = destination E-string, r4 = source text, r5 = most
# characters (already bounded by the maximum). Copies up to a NUL or r5
# characters, ends the text with a NUL and sets the length (unless setlen
# is 0); r6 = the characters copied.
	.macro	COPY_ESTR setlen=1
	li	r6,0
.Lcopy\@:
	cmplw	r6,r5
	beq	.Lterm\@
	lbzx	r0,r4,r6
	stbx	r0,r3,r6
	cmpwi	r0,0
	beq	.Lset\@
	addi	r6,r6,1
	b	.Lcopy\@
.Lterm\@:
	li	r0,0
	stbx	r0,r3,r6
.Lset\@:
.if \setlen
	sth	r6,-2(r3)
.endif
	.endm

# LENGTH_ARG reg: a length argument with its top bit cleared (ALL becomes
# 0x7FFFFFFF).
	.macro	LENGTH_ARG reg
	rlwinm	\reg,\reg,0,1,31
	.endm

# MIN_MAX reg, estr: bounds reg by the maximum of the E-string (r0 lost).
	.macro	MIN_MAX reg, estr
	lhz	r0,-4(\estr)
	cmplw	\reg,r0
	ble	.Lin\@
	mr	\reg,r0
.Lin\@:
	.endm

# OPEN_CONSOLE: when the program has no output handle, opens the console
# window and makes it the output; when it cannot open, the program ends
# with return code 20. Needs a frame.
	.macro	OPEN_CONSOLE
	lwz	r0,rtStdOut(r13)
	cmpwi	r0,0
	bne	.Lhave\@
	bl	.Lover\@
	.asciz	"CON:///100/Output/CLOSE"
	.p2align 2
.Lover\@:
	mflr	r4
	li	r5,MODE_NEWFILE
	DOS_CALL LVOOpen, IDosOpen
	cmpwi	r3,0
	bne	.Lopen\@
	li	r0,20
	stw	r0,rtReturnCode(r13)
	lwz	r0,rtExitPoint(r13)
	mtctr	r0
	bctr
.Lopen\@:
	stw	r3,rtConsole(r13)
	stw	r3,rtStdOut(r13)
.Lhave\@:
	.endm

# FORMAT_TO_BUFFER: format r4 and data r5 formatted by RawDoFmt into the
# work buffer at rtStackBottom; then r4 = the buffer and r5 = the length
# of the text. The text ends FORMAT_MARGIN bytes below r1 at the latest:
# exec's RawDoFmt (through the emulation on both systems) hands every
# character to a 68k routine that stores it only below that limit and
# otherwise ends the text there, so a text too long for the stack is cut
# instead of written over live frames. Needs a frame of 48 bytes; its words
# at 40 and 44 hold the next free byte and the limit for the routine (A3).
	.macro	FORMAT_TO_BUFFER
	lwz	r0,rtStackBottom(r13)
	stw	r0,40(r1)
	addi	r0,r1,-FORMAT_MARGIN
	stw	r0,44(r1)
	bl	.Lover\@
	.short	0x2f08		# move.l a0,-(sp)
	.short	0x2053		# movea.l (a3),a0	the next free byte
	.short	0xb1eb, 4	# cmpa.l 4(a3),a0	against the limit
	.short	0x6408		# bcc.s full
	.short	0x10c0		# move.b d0,(a0)+
	.short	0x2688		# move.l a0,(a3)
	.short	0x205f		# movea.l (sp)+,a0
	.short	0x4e75		# rts
	.short	0x4210		# full: clr.b (a0)	the text ends at the limit
	.short	0x205f		# movea.l (sp)+,a0
	.short	0x4e75		# rts
	.p2align 2
.Lover\@:
	mflr	r6
	stw	r4,emulA0(r2)
	stw	r5,emulA1(r2)
	stw	r6,emulA2(r2)
	addi	r7,r1,40
	stw	r7,emulA3(r2)
	EMUL_CALL LVORawDoFmt, rtExecBase
	lwz	r4,rtStackBottom(r13)
	mr	r5,r4
.Lscan\@:
	lbz	r0,0(r5)
	cmpwi	r0,0
	beq	.Lend\@
	addi	r5,r5,1
	b	.Lscan\@
.Lend\@:
	subf	r5,r4,r5
	.endm
