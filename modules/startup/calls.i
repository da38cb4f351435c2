# The OS calls of the PowerPC startups, program and library alike. Every
# call's arguments are already placed (MorphOS: in the register image;
# AmigaOS4: r4 upward); r29 holds IExec (AmigaOS4), r30 exec's base.

# An exec call.
	.macro	EXECCALL lvo, method
.if OS4
	mr	r3,r29
	lwz	r0,\method(r3)
.else
	stw	r30,emulA6(r2)
	li	r3,\lvo
	lwz	r0,emulCall(r2)
.endif
	mtctr	r0
	bctrl
	.endm

# A dos call, as EXECCALL, with dos's base at dosAt(from) and its interface
# at idosAt(from): each startup keeps them in a place of its own.
	.macro	DOSCALLFROM lvo, method, from, dosAt, idosAt
.if OS4
	lwz	r3,\idosAt(\from)
	lwz	r0,\method(r3)
.else
	lwz	r0,\dosAt(\from)
	stw	r0,emulA6(r2)
	li	r3,\lvo
	lwz	r0,emulCall(r2)
.endif
	mtctr	r0
	bctrl
	.endm

# ALLOCMEM: r4 size -> r3 cleared block or 0.
	.macro	ALLOCMEM
	lis	r5,MEMF_STARTUP@h
	ori	r5,r5,MEMF_STARTUP@l
.if !OS4
	stw	r4,emulD0(r2)
	stw	r5,emulD1(r2)
.endif
	EXECCALL LVOAllocMem, IExecAllocMem
	.endm

# FREEMEM: r4 address, r5 size.
	.macro	FREEMEM
.if !OS4
	stw	r4,emulA1(r2)
	stw	r5,emulD0(r2)
.endif
	EXECCALL LVOFreeMem, IExecFreeMem
	.endm

# STDIO: the input and output of the running process into the run-time
# globals.
	.macro	STDIO
	DOSCALL	LVOInput, IDosInput
	stw	r3,rtStdIn(r13)
	DOSCALL	LVOOutput, IDosOutput
	stw	r3,rtStdOut(r13)
	.endm

# CREATEPOOL: r3 a pool of the startups' memory (puddles of 4096 bytes,
# threshold 2048) or 0.
	.macro	CREATEPOOL
	lis	r4,MEMF_STARTUP@h
	ori	r4,r4,MEMF_STARTUP@l
	li	r5,4096
	li	r6,2048
.if !OS4
	stw	r4,emulD0(r2)
	stw	r5,emulD1(r2)
	stw	r6,emulD2(r2)
.endif
	EXECCALL LVOCreatePool, IExecCreatePool
	.endm
