# Shared definitions of the PowerPC run-time functions (MorphOS and
# AmigaOS4; OS4 is set to 1 or 0 at assembly time): the run-time globals
# (offsets from r13), the OS calls and the sequences that every function
# repeats inline, since no function may call another.
#
# OS calls. MorphOS: the 68k register image of the emulation handle in r2
# (D0 at +0 .. D7 at +0x1c, A0 at +0x20 .. A6 at +0x38), the vector offset
# in r3, then a call of the entry at +0x64; D0 comes back in r3. AmigaOS4:
# the interface in r3, its method at a fixed offset, arguments from r4.

	.set	rtFastLists, -0x200
	.set	rtChunkSize, -0x74
	.set	rtFastBytesLeft, -0x68
	.set	rtFastChunkPtr, -0x64
	.set	rtExceptionInfo, -0x60
	.set	rtException, -0x54
	.set	rtStackBottom, -0x40
	.set	rtExecBase, -0x28
	.set	rtReturnCode, -0x1c
	.set	rtMemList, -0x14
	.set	rtHandlerChain, -0x94
	.set	rtExitPoint, -0x90
	.set	rtRndSeed, -0x8c
	.set	rtIExec, -0xd0

	.set	emulD0, 0x00
	.set	emulD1, 0x04
	.set	emulA1, 0x24
	.set	emulA6, 0x38
	.set	emulCall, 0x64

	.set	LVOAllocMem, -198
	.set	LVOFreeMem, -210
	.set	LVOSetSignal, -306
	.set	IExecAllocMem, 0x68
	.set	IExecFreeMem, 0xa4
	.set	IExecSetSignal, 0x120

	.set	SIGBREAKF_CTRL_C, 0x1000
	.set	STACK_RESERVE, 1600

# FUNC name: opens the section of one function; the packer lays functions
# out by these section names.
	.macro	FUNC name
	.section .text.\name,"ax"
	.p2align 2
\name:
	.endm

# Frames of the functions that call the OS: 32 bytes, the caller's LR slot
# at 36, the word at 8 free for the function.
	.macro	ENTER
	stwu	r1,-32(r1)
	mflr	r0
	stw	r0,36(r1)
	.endm

	.macro	LEAVE
	lwz	r0,36(r1)
	mtlr	r0
	addi	r1,r1,32
	.endm

# MEMATTR reg: the attributes of the run-time's own allocations, public (or
# shared) and cleared.
	.macro	MEMATTR reg
	lis	\reg,1
.if OS4
	ori	\reg,\reg,0x1000
.else
	ori	\reg,\reg,1
.endif
	.endm

# MEMID reg: the exception id "MEM".
	.macro	MEMID reg
	lis	\reg,0x004D
	ori	\reg,\reg,0x454D
	.endm

# Exec calls; r3 in, r3 out, volatile registers lost. Need a frame.
	.macro	ALLOCMEM		# r3 size, r4 attributes -> r3 block or 0
.if OS4
	mr	r5,r4
	mr	r4,r3
	lwz	r3,rtIExec(r13)
	lwz	r0,IExecAllocMem(r3)
	mtctr	r0
	bctrl
.else
	stw	r3,emulD0(r2)
	stw	r4,emulD1(r2)
	lwz	r0,rtExecBase(r13)
	stw	r0,emulA6(r2)
	li	r3,LVOAllocMem
	lwz	r0,emulCall(r2)
	mtctr	r0
	bctrl
.endif
	.endm

	.macro	FREEMEM			# r3 block, r4 size
.if OS4
	mr	r5,r4
	mr	r4,r3
	lwz	r3,rtIExec(r13)
	lwz	r0,IExecFreeMem(r3)
	mtctr	r0
	bctrl
.else
	stw	r3,emulA1(r2)
	stw	r4,emulD0(r2)
	lwz	r0,rtExecBase(r13)
	stw	r0,emulA6(r2)
	li	r3,LVOFreeMem
	lwz	r0,emulCall(r2)
	mtctr	r0
	bctrl
.endif
	.endm

	.macro	SETSIGNAL		# r3 new signals, r4 mask -> r3 old signals
.if OS4
	mr	r5,r4
	mr	r4,r3
	lwz	r3,rtIExec(r13)
	lwz	r0,IExecSetSignal(r3)
	mtctr	r0
	bctrl
.else
	stw	r3,emulD0(r2)
	stw	r4,emulD1(r2)
	lwz	r0,rtExecBase(r13)
	stw	r0,emulA6(r2)
	li	r3,LVOSetSignal
	lwz	r0,emulCall(r2)
	mtctr	r0
	bctrl
.endif
	.endm

# RAISE_R3: raises the id in r3; never returns. With a handler the
# innermost exceptFrame {previous, stack pointer, handler, saved exception}
# leaves the chain, r1 comes back from it and control goes to its handler
# with the id still in r3; without one the id becomes the return code and
# the program ends.
	.macro	RAISE_R3
	stw	r3,rtException(r13)
	lwz	r4,rtHandlerChain(r13)
	cmpwi	r4,0
	beq	.Lunhandled\@
	lwz	r5,0(r4)
	stw	r5,rtHandlerChain(r13)
	lwz	r1,4(r4)
	lwz	r0,8(r4)
	mtctr	r0
	bctr
.Lunhandled\@:
	stw	r3,rtReturnCode(r13)
	lwz	r0,rtExitPoint(r13)
	mtctr	r0
	bctr
	.endm

# TRACKED_ALLOC: r3 size, r4 attributes -> r3 the caller's part of a new
# block {next, size + 8, bytes...} on rtMemList, or 0. A size whose header
# addition wraps fails like exhausted memory.
	.macro	TRACKED_ALLOC
	addi	r3,r3,8
	cmplwi	r3,8
	blt	.Lwrap\@
	ENTER
	stw	r3,8(r1)
	ALLOCMEM
	cmpwi	r3,0
	beq	.Lnone\@
	lwz	r4,rtMemList(r13)
	stw	r4,0(r3)
	lwz	r4,8(r1)
	stw	r4,4(r3)
	stw	r3,rtMemList(r13)
	addi	r3,r3,8
.Lnone\@:
	LEAVE
	b	.Ldone\@
.Lwrap\@:
	li	r3,0
.Ldone\@:
	.endm

# FREE_TRACKED_RETURN: r3 = header of a block on rtMemList: unlinks it,
# gives it back to exec and returns; an address not on the list returns at
# once. The list head is walked as the link field it is in shape.
	.macro	FREE_TRACKED_RETURN
	addi	r4,r13,rtMemList
.Lscan\@:
	lwz	r5,0(r4)
	cmpwi	r5,0
	beqlr
	cmpw	r5,r3
	beq	.Lfound\@
	mr	r4,r5
	b	.Lscan\@
.Lfound\@:
	lwz	r5,0(r3)
	stw	r5,0(r4)
	lwz	r4,4(r3)
	ENTER
	FREEMEM
	LEAVE
	blr
	.endm

# FAST_DISPOSE_RETURN: r3 address (0: nothing), r4 size; returns. A small
# block goes on the free list of its class with every longword after the
# link cleared, so that FastNew need only clear the link; a larger one goes
# back to exec.
	.macro	FAST_DISPOSE_RETURN
	cmpwi	r3,0
	beqlr
	cmpwi	r4,256
	bgt	.Lbig\@
	addi	r4,r4,3
	rlwinm.	r4,r4,0,0,29
	beqlr
	addi	r5,r13,rtFastLists
	lwzx	r6,r5,r4
	stw	r6,0(r3)
	stwx	r3,r5,r4
	li	r0,0
.Lclear\@:
	addi	r4,r4,-4
	cmpwi	r4,0
	beqlr
	stwx	r0,r3,r4
	b	.Lclear\@
.Lbig\@:
	addi	r3,r3,-8
	FREE_TRACKED_RETURN
	.endm
