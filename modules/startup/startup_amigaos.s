| The program startups of AmigaOS, full and minimal: the code that the
| system enters, which sets up what the run-time functions and the compiled
| program expect, runs `main` and cleans up on every way out. Assembled
| twice: MIN=0/1.
|
| Both do: check the OS version of ___startinfo word 4 against exec's
| version; allocate the cleared global data block of word 0; with A4 at
| the offset ___startglobals in the block fill the run-time globals; call the
| initialisation routine (word 1) with the block as its stack argument,
| which sets A4 to the same; run `main` (word 3); store its
| D0 as the return code. The exit point (rtExitPoint), reached from
| `main`'s return, from CleanUp and from an exception that no handler
| takes, frees every block of rtMemList and the data block, and returns
| rtReturnCode in D0.
|
| The full startup also opens dos, mathieeesingtrans and mathieeesingbas,
| which every program may need, and graphics and intuition where the system
| has them (a program without windows or drawing runs without them; their
| bases stay 0), takes standard input and output, makes the task's
| pool for String and List, runs `main` on a stack of its own of the size
| of word 2 (the task's stack bounds, which a library that the program
| calls reads, describe that stack while main runs), and at the exit
| closes the console window (rtConsole), the pool and the libraries.
|
| The minimal startup leaves all of that out: no library but exec, no
| standard input or output, no console, no pool, and `main` runs on the
| process's own stack, whose bottom follows from the stack size the system
| passes at entry. The command line (A0, D0) is not used by either.
|
| The conventions relied on are listed in conventions.txt.

	.include "startup_amigaos.i"

| The startup's frame on the process stack (A3 while the startup runs).
	.set	fBlock, 0		| the global data block and its size
	.set	fBlockSize, 4
	.set	fStack, 8		| main's stack and its size (full startup)
	.set	fStackSize, 12
	.set	fExec, 16
	.set	fDos, 20		| library bases
	.set	fGraphics, 24
	.set	fIntuition, 28
	.set	fMathTrans, 32
	.set	fMathBas, 36
	.set	fPool, 40
	.set	fEntrySp, 44		| A7 at entry: the return to the system
	.set	fTask, 48		| the task and its stack bounds before main's stack
	.set	fTaskLower, 52
	.set	fTaskUpper, 56
	.set	FRAME, 60
	.set	SAVED, 44		| D2-D7/A2-A6

| OPENLIB name, frame slot, global, optional: opens a library; a failure
| ends the program unless the library is optional.
	.macro	OPENLIB name, slot, global, optional=0
	lea	\name(pc),a1
	moveq	#LIBRARY_VERSION,d0
	jsr	LVOOpenLibrary(a6)
	tst.l	d0
.if \optional
	beq.s	1f
.else
	beq	.Lnolibrary
.endif
	move.l	d0,\slot(a3)
	move.l	d0,\global(a4)
1:
	.endm

| CLOSELIB slot: closes the library when it was opened.
	.macro	CLOSELIB slot
	move.l	\slot(a3),d0
	beq.s	1f
	movea.l	d0,a1
	jsr	LVOCloseLibrary(a6)
1:
	.endm

	.text
	.globl	___startup
	.globl	___startinfo
	.globl	___startglobals
___startup:
	movem.l	d2-d7/a2-a6,-(sp)
	lea	-FRAME(sp),sp
	movea.l	sp,a3
	movea.l	a3,a0
	moveq	#FRAME/4-1,d1
.Lclear:
	clr.l	(a0)+
	dbf	d1,.Lclear
	lea	FRAME+SAVED(a3),a0
	move.l	a0,fEntrySp(a3)
	lea	.Linfo(pc),a2
	movea.l	ExecBaseAddress.w,a6
	move.l	a6,fExec(a3)

	moveq	#0,d1
	move.w	LibVersion(a6),d1
	moveq	#RETURN_FAIL,d0
	cmp.l	16(a2),d1
	blt	.Lreturn

	move.l	(a2),d0
	move.l	d0,fBlockSize(a3)
	move.l	#MEMF_STARTUP,d1
	jsr	LVOAllocMem(a6)
	tst.l	d0
	beq	.Lnomemory
	move.l	d0,fBlock(a3)

	| A4 is the globals pointer from here on (___startglobals: its
	| offset in the block); the initialisation routine, which sets it again, runs once
	| the run-time globals are filled, since modules' initialisation code
	| may call run-time functions.
	movea.l	d0,a4
	adda.l	___startglobals-.Linfo(a2),a4
	move.l	a3,rtStartupFrame(a4)
	lea	.Lexit(pc),a0
	move.l	a0,rtExitPoint(a4)
	move.l	a6,rtExecBase(a4)

.if MIN
	| The system passes the stack size above the return address; the
	| stack ends right above that longword.
	movea.l	fEntrySp(a3),a0
	move.l	a0,d0
	addq.l	#8,d0
	sub.l	4(a0),d0
	move.l	d0,rtStackBottom(a4)
.else
	OPENLIB	.Ldos, fDos, rtDosBase
	OPENLIB	.Lgraphics, fGraphics, rtGraphicsBase, 1
	OPENLIB	.Lintuition, fIntuition, rtIntuitionBase, 1
	OPENLIB	.Lmathtrans, fMathTrans, rtMathSingTrans
	OPENLIB	.Lmathbas, fMathBas, rtMathSingBas

	STDIOPOOL fDos(a3), fExec(a3)
	tst.l	d0
	beq	.Lnolibrary
	move.l	d0,fPool(a3)
	move.l	d0,rtTaskPool(a4)

	move.l	8(a2),d0
	move.l	d0,fStackSize(a3)
	move.l	#MEMF_STARTUP,d1
	jsr	LVOAllocMem(a6)
	tst.l	d0
	beq	.Lnolibrary
	move.l	d0,fStack(a3)
	move.l	d0,rtStackBottom(a4)
	| The task's stack bounds describe main's stack while it runs: a
	| library function that the program calls runs on it and takes its
	| bottom from there.
	suba.l	a1,a1
	jsr	LVOFindTask(a6)
	move.l	d0,fTask(a3)
	beq.s	1f
	movea.l	d0,a0
	move.l	tcSPLower(a0),fTaskLower(a3)
	move.l	tcSPUpper(a0),fTaskUpper(a3)
	move.l	fStack(a3),d0
	move.l	d0,tcSPLower(a0)
	add.l	fStackSize(a3),d0
	move.l	d0,tcSPUpper(a0)
1:
	move.l	fStack(a3),d0
	add.l	fStackSize(a3),d0
	moveq	#-4,d1
	and.l	d1,d0
	movea.l	d0,sp
.endif

	move.l	fBlock(a3),-(sp)
	move.l	4(a2),d0
	jsr	0(a2,d0.l)
	addq.l	#4,sp
	| The routine keeps A4 and A7 but not necessarily A2, A3 or A6.
	movea.l	rtStartupFrame(a4),a3
	lea	.Linfo(pc),a2
	move.l	12(a2),d0
	jsr	0(a2,d0.l)
	move.l	d0,rtReturnCode(a4)

.Lexit:
	| From here the registers but A4 are whatever the program left: take
	| everything again from the frame.
	movea.l	rtStartupFrame(a4),a3
	movea.l	a3,sp
	movea.l	fExec(a3),a6

.if !MIN
	move.l	rtConsole(a4),d1
	beq.s	.Lnoconsole
	move.l	fDos(a3),d0
	beq.s	.Lnoconsole
	movea.l	d0,a6
	jsr	LVOClose(a6)
	clr.l	rtConsole(a4)
	movea.l	fExec(a3),a6
.Lnoconsole:
.endif

	move.l	rtMemList(a4),d2
.Lfreelist:
	beq.s	.Lfreed
	movea.l	d2,a1
	move.l	(a1),d2
	move.l	4(a1),d0
	jsr	LVOFreeMem(a6)
	tst.l	d2
	bra.s	.Lfreelist
.Lfreed:
	clr.l	rtMemList(a4)

.if !MIN
	move.l	fPool(a3),d0
	beq.s	.Lnopool
	movea.l	d0,a0
	jsr	LVODeletePool(a6)
.Lnopool:
	CLOSELIB fMathBas
	CLOSELIB fMathTrans
	CLOSELIB fIntuition
	CLOSELIB fGraphics
	CLOSELIB fDos
	move.l	fTask(a3),d0
	beq.s	1f
	movea.l	d0,a0
	move.l	fTaskLower(a3),tcSPLower(a0)
	move.l	fTaskUpper(a3),tcSPUpper(a0)
1:
	move.l	fStack(a3),d0
	beq.s	.Lnostack
	movea.l	d0,a1
	move.l	fStackSize(a3),d0
	jsr	LVOFreeMem(a6)
.Lnostack:
.endif

	| The return code lives in the block: read it before the block goes.
	move.l	rtReturnCode(a4),d2
	movea.l	fBlock(a3),a1
	move.l	fBlockSize(a3),d0
	jsr	LVOFreeMem(a6)
	move.l	d2,d0
.Lreturn:
	lea	FRAME(a3),sp
	movem.l	(sp)+,d2-d7/a2-a6
	rts

| No data block: the program never ran.
.Lnomemory:
	moveq	#RETURN_FAIL,d0
	bra.s	.Lreturn

.if !MIN
| A library, the pool or the stack could not be had: the program does not
| run; what was opened is closed at the exit.
.Lnolibrary:
	moveq	#RETURN_FAIL,d0
	move.l	d0,rtReturnCode(a4)
	bra	.Lexit

.Ldos:	.asciz	"dos.library"
.Lgraphics:	.asciz	"graphics.library"
.Lintuition:	.asciz	"intuition.library"
.Lmathtrans:	.asciz	"mathieeesingtrans.library"
.Lmathbas:	.asciz	"mathieeesingbas.library"
.endif

| The entry information; the compiler fills it.
	.p2align 2
___startinfo:
.Linfo:
	.long	0, 0, 0, 0, 0, 0, 0, 0
___startglobals:
	.long	0
