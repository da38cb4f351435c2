# The program startups of MorphOS and AmigaOS4, full and minimal: the code
# that the system enters, which sets up what the run-time functions and the
# compiled program expect, runs `main` and cleans up on every way out.
# Assembled four times: OS4=0/1 (MorphOS, AmigaOS4) x MIN=0/1.
#
# Both do: check the OS version of ___startinfo word 4 against exec's
# version; allocate the cleared global data block of word 0; with r13 at
# the offset ___startglobals in the block fill the run-time globals; call the
# initialisation routine (word 1) with r3 = the block, which sets r13 to
# the same; run `main` (word 3); store its result as the
# return code. The exit point (rtExitPoint), reached from `main`'s return,
# from CleanUp and from an exception that no handler takes, frees every
# block of rtMemList and the data block, and returns rtReturnCode.
#
# The full startup also opens dos, graphics, intuition and
# mathieeedoubtrans (AmigaOS4: with their main interfaces), takes standard
# input and output, makes the task's pool for String and List, runs `main`
# on a stack of its own of the size of word 2 (the task's stack bounds,
# which a library that the program calls reads, describe that stack while
# main runs), and at the exit closes the console window (rtConsole), the
# pool, the interfaces and the libraries.
#
# The minimal startup leaves all of that out: no library but exec, no
# standard input or output (rtStdIn, rtStdOut stay 0), no console, no pool,
# no math library, and `main` runs on the process's own stack, whose bottom
# it takes as r1 at entry less word 2. A program that uses none of the
# standard environment (only memory, exceptions and exec) needs no more.
#
# On MorphOS both also give 68k module code, whose run-time raises and
# ends the program through the 68k handler globals and exit point, an
# outermost 68k handler and an exit point that go back into PowerPC code
# through the emulation's gate word.
#
# The conventions relied on are listed in conventions.txt.

	.include "startup.i"
	.include "calls.i"

# The startup's frame on the process stack.
	.set	fBlock, 84		# the global data block and its size
	.set	fBlockSize, 88
	.set	fStack, 92		# main's stack and its size (full startup)
	.set	fStackSize, 96
	.set	fExec, 100
	.set	fDos, 104		# library bases
	.set	fGraphics, 108
	.set	fIntuition, 112
	.set	fMath, 116
	.set	fIExec, 120		# AmigaOS4 interfaces
	.set	fIDos, 124
	.set	fIGraphics, 128
	.set	fIIntuition, 132
	.set	fPool, 136
	.set	f68kHandler, 140	# MorphOS: the 68k run-time's outermost handler
	.set	fTask, 152		# the task and its stack bounds before main's stack
	.set	fTaskLower, 156
	.set	fTaskUpper, 160
	.set	FRAME, 176

# r31 the frame, r30 exec's base, r29 IExec (AmigaOS4), r28 ___startinfo,
# r27 the address of .Lbase, which reaches the startup's own data.

# A dos call with the base or interface from the frame.
	.macro	DOSCALL lvo, method
	DOSCALLFROM \lvo, \method, r31, fDos, fIDos
	.endm

# OPENLIB name, frame slot, global: opens a library (and on AmigaOS4, when
# iface is given, its main interface); a failure ends the program.
	.macro	OPENLIB name, slot, global, iface=0, iglobal=0
	addi	r4,r27,\name-.Lbase
	li	r5,LIBRARY_VERSION
.if !OS4
	stw	r4,emulA1(r2)
	stw	r5,emulD0(r2)
.endif
	EXECCALL LVOOpenLibrary, IExecOpenLibrary
	cmpwi	r3,0
	beq	.Lnolibrary
	stw	r3,\slot(r31)
.if \global
	stw	r3,\global(r13)
.endif
.if OS4 && \iface
	mr	r4,r3
	addi	r5,r27,.Lmain-.Lbase
	li	r6,1
	li	r7,0
	EXECCALL 0, IExecGetInterface
	cmpwi	r3,0
	beq	.Lnolibrary
	stw	r3,\iface(r31)
	stw	r3,\iglobal(r13)
.endif
	.endm

# CLOSELIB slot, iface: drops the interface and closes the library when
# they were opened.
	.macro	CLOSELIB slot, iface=0
.if OS4 && \iface
	lwz	r4,\iface(r31)
	cmpwi	r4,0
	beq	1f
	EXECCALL 0, IExecDropInterface
1:
.endif
	lwz	r4,\slot(r31)
	cmpwi	r4,0
	beq	2f
.if !OS4
	stw	r4,emulA1(r2)
.endif
	EXECCALL LVOCloseLibrary, IExecCloseLibrary
2:
	.endm

	.text
	.globl	___startup
	.globl	___startinfo
	.globl	___startglobals
	.p2align 2
___startup:
	stwu	r1,-FRAME(r1)
	mflr	r0
	stw	r0,FRAME+4(r1)
	stmw	r13,8(r1)
	mr	r31,r1
	bl	.Lbase
.Lbase:
	mflr	r27
	addi	r28,r27,___startinfo-.Lbase
	li	r0,0
	li	r4,fBlock
.Lclear:
	stwx	r0,r31,r4
	addi	r4,r4,4
	cmpwi	r4,FRAME
	blt	.Lclear
.if OS4
	mr	r30,r5
	lwz	r29,MainInterface(r30)
	stw	r29,fIExec(r31)
.else
	lwz	r30,ExecBaseAddress(0)
.endif
	stw	r30,fExec(r31)

	lhz	r4,LibVersion(r30)
	lwz	r5,16(r28)
	li	r3,RETURN_FAIL
	cmpw	r4,r5
	blt	.Lreturn

	lwz	r4,0(r28)
	stw	r4,fBlockSize(r31)
	ALLOCMEM
	cmpwi	r3,0
	beq	.Lnomemory
	stw	r3,fBlock(r31)

	# r13 is the globals pointer from here on (___startglobals: its
	# offset in the block); the initialisation routine, which sets it again, runs once
	# the run-time globals are filled, since modules' initialisation code
	# may call run-time functions.
	lwz	r0,___startglobals-___startinfo(r28)
	add	r13,r3,r0
	stw	r31,rtStartupFrame(r13)
	addi	r0,r27,.Lexit-.Lbase
	stw	r0,rtExitPoint(r13)
	stw	r30,rtExecBase(r13)
.if OS4
	stw	r29,rtIExec(r13)
.else
	# 68k module code raises and ends the program through the 68k
	# run-time: its outermost handler, which never comes off (the raise
	# pops the three words of f68kHandler: frame pointer, handler, stack
	# pointer), passes the exception on to the PowerPC handlers.
	addi	r4,r31,f68kHandler
	addi	r0,r27,.Lraise68k-.Lbase
	stw	r0,rtHandler68k(r13)
	stw	r4,rtHandlerSp68k(r13)
	stw	r0,4(r4)
	stw	r4,8(r4)
	addi	r0,r27,.Lexit68k-.Lbase
	stw	r0,rtExitPoint68k(r13)
.endif

.if MIN
	lwz	r4,8(r28)
	subf	r4,r4,r31
	stw	r4,rtStackBottom(r13)
.else
.if OS4
	OPENLIB	.Ldos, fDos, 0, fIDos, rtIDos
	OPENLIB	.Lgraphics, fGraphics, 0, fIGraphics, rtIGraphics
	OPENLIB	.Lintuition, fIntuition, 0, fIIntuition, rtIIntuition
.else
	OPENLIB	.Ldos, fDos, rtDosBase
	OPENLIB	.Lgraphics, fGraphics, rtGraphicsBase
	OPENLIB	.Lintuition, fIntuition, rtIntuitionBase
.endif
	OPENLIB	.Lmath, fMath, rtMathDoubTrans

	STDIO
	CREATEPOOL
	cmpwi	r3,0
	beq	.Lnolibrary
	stw	r3,fPool(r31)
	stw	r3,rtTaskPool(r13)

	lwz	r4,8(r28)
	stw	r4,fStackSize(r31)
	ALLOCMEM
	cmpwi	r3,0
	beq	.Lnolibrary
	stw	r3,fStack(r31)
	stw	r3,rtStackBottom(r13)
	# The task's stack bounds describe main's stack while it runs: a
	# library function that the program calls runs on it and takes its
	# bottom from there. AmigaOS4 calls FindTask through the emulation.
	li	r0,0
	stw	r0,emulA1(r2)
	stw	r30,emulA6(r2)
	li	r3,LVOFindTask
	lwz	r0,emulCall(r2)
	mtctr	r0
	bctrl
	stw	r3,fTask(r31)
	cmpwi	r3,0
	beq	1f
	lwz	r0,tcSPLower(r3)
	stw	r0,fTaskLower(r31)
	lwz	r0,tcSPUpper(r3)
	stw	r0,fTaskUpper(r31)
	lwz	r4,fStack(r31)
	stw	r4,tcSPLower(r3)
	lwz	r0,fStackSize(r31)
	add	r4,r4,r0
	stw	r4,tcSPUpper(r3)
1:
	lwz	r3,fStack(r31)
	lwz	r4,fStackSize(r31)
	add	r1,r3,r4
	addi	r1,r1,-64
	rlwinm	r1,r1,0,0,27
	li	r0,0
	stw	r0,0(r1)
.endif

	lwz	r3,fBlock(r31)
	lwz	r0,4(r28)
	add	r0,r0,r28
	mtctr	r0
	bctrl
	lwz	r0,12(r28)
	add	r0,r0,r28
	mtctr	r0
	bctrl
	stw	r3,rtReturnCode(r13)

.Lexit:
	# From here the registers but r13 (and r2) are whatever the program
	# left: take everything again from the frame.
	lwz	r31,rtStartupFrame(r13)
	mr	r1,r31
	bl	.Lbase2
.Lbase2:
	mflr	r27
	addi	r27,r27,.Lbase-.Lbase2
	lwz	r30,fExec(r31)
	lwz	r29,fIExec(r31)

.if !MIN
	lwz	r4,rtConsole(r13)
	cmpwi	r4,0
	beq	.Lnoconsole
	lwz	r0,fDos(r31)
	cmpwi	r0,0
	beq	.Lnoconsole
.if !OS4
	stw	r4,emulD1(r2)
.endif
	DOSCALL	LVOClose, IDosClose
	li	r0,0
	stw	r0,rtConsole(r13)
.Lnoconsole:
.endif

	lwz	r26,rtMemList(r13)
.Lfreelist:
	cmpwi	r26,0
	beq	.Lfreed
	mr	r4,r26
	lwz	r26,0(r26)
	lwz	r5,4(r4)
	FREEMEM
	b	.Lfreelist
.Lfreed:
	stw	r26,rtMemList(r13)

.if !MIN
	lwz	r4,fPool(r31)
	cmpwi	r4,0
	beq	.Lnopool
.if !OS4
	stw	r4,emulA0(r2)
.endif
	EXECCALL LVODeletePool, IExecDeletePool
.Lnopool:
	CLOSELIB fMath
	CLOSELIB fIntuition, fIIntuition
	CLOSELIB fGraphics, fIGraphics
	CLOSELIB fDos, fIDos
	lwz	r4,fTask(r31)
	cmpwi	r4,0
	beq	1f
	lwz	r0,fTaskLower(r31)
	stw	r0,tcSPLower(r4)
	lwz	r0,fTaskUpper(r31)
	stw	r0,tcSPUpper(r4)
1:
	lwz	r4,fStack(r31)
	cmpwi	r4,0
	beq	.Lnostack
	lwz	r5,fStackSize(r31)
	FREEMEM
.Lnostack:
.endif

	lwz	r26,rtReturnCode(r13)
	lwz	r4,fBlock(r31)
	lwz	r5,fBlockSize(r31)
	FREEMEM
	mr	r3,r26
.Lreturn:
	mr	r1,r31
	lwz	r0,FRAME+4(r1)
	mtlr	r0
	lmw	r13,8(r1)
	addi	r1,r1,FRAME
	blr

# No data block: the program never ran.
.Lnomemory:
	li	r3,RETURN_FAIL
	b	.Lreturn

.if !OS4
# 68k code jumps here through the emulation's gate word, which runs the
# PowerPC code behind it with r2 at the register image (A4 = the globals).
# Neither returns to the 68k code: the 68k stack is given up with it.
	.p2align 2
.Lraise68k:
	.long	0xff000000, .Lraiseppc
.Lexit68k:
	.long	0xff000000, .Lexitppc
# The raise of the PowerPC run-time with the exception the 68k code set.
.Lraiseppc:
	lwz	r13,emulA4(r2)
	lwz	r3,rtException(r13)
	lwz	r4,rtHandlerChain(r13)
	cmpwi	r4,0
	beq	1f
	lwz	r5,0(r4)
	stw	r5,rtHandlerChain(r13)
	lwz	r1,4(r4)
	lwz	r0,8(r4)
	mtctr	r0
	bctr
1:
	stw	r3,rtReturnCode(r13)
.Lexitppc:
	lwz	r13,emulA4(r2)
	lwz	r0,rtExitPoint(r13)
	mtctr	r0
	bctr
.endif

.if !MIN
# A library, the pool or the stack could not be had: the program does not
# run; what was opened is closed at the exit.
.Lnolibrary:
	li	r0,RETURN_FAIL
	stw	r0,rtReturnCode(r13)
	b	.Lexit

.Ldos:	.asciz	"dos.library"
.Lgraphics:	.asciz	"graphics.library"
.Lintuition:	.asciz	"intuition.library"
.Lmath:	.asciz	"mathieeedoubtrans.library"
.if OS4
.Lmain:	.asciz	"main"
.endif
.endif

# The entry information; the compiler fills it, and ___startglobals
# with the offset of r13 in the data block.
	.p2align 2
___startinfo:
	.long	0, 0, 0, 0, 0, 0, 0, 0
___startglobals:
	.long	0
