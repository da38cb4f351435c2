# Definitions of the startup modules: the OS calls of conventions.txt and
# the run-time globals the startups fill (offsets from r13). The test of
# the conventions table reads the .set lines of this file.

	.set	rtFastLists, -0x200
	.set	rtTaskPool, -0x78
	.set	rtStdIn, -0x5c
	.set	rtStackBottom, -0x40
	.set	rtGraphicsBase, -0x34
	.set	rtIntuitionBase, -0x30
	.set	rtDosBase, -0x2c
	.set	rtExecBase, -0x28
	.set	rtReturnCode, -0x1c
	.set	rtMemList, -0x14
	.set	rtConsole, -0xc
	.set	rtStdOut, -0x8
	.set	rtExitPoint, -0x90
	.set	rtMathDoubTrans, -0xcc
	.set	rtIExec, -0xd0
	.set	rtIDos, -0xd4
	.set	rtIGraphics, -0xd8
	.set	rtIIntuition, -0xdc
# The startup's own: where its frame lies, for the exit point, which may be
# reached from any depth of the program's stack.
	.set	rtStartupFrame, -0xa0
# What a MorphOS program hands 68k module code: the 68k run-time's handler
# (address, stack and frame pointer) and exit point, which the PowerPC
# run-time leaves unused; the exception state both share.
	.set	rtException, -0x54
	.set	rtHandlerChain, -0x94
	.set	rtHandler68k, -0x4c
	.set	rtHandlerSp68k, -0x50
	.set	rtHandlerFp68k, -0x58
	.set	rtExitPoint68k, -0x18

	.set	emulD0, 0x00
	.set	emulD1, 0x04
	.set	emulD2, 0x08
	.set	emulA0, 0x20
	.set	emulA1, 0x24
	.set	emulA2, 0x28
	.set	emulA4, 0x30
	.set	emulA6, 0x38
	.set	emulCall, 0x64

	.set	ExecBaseAddress, 0x4
	.set	LibVersion, 0x14
	.set	tcSPLower, 0x3a		# task: its stack's lowest address
	.set	tcSPUpper, 0x3e		# task: its stack's end
	.set	MainInterface, 0x278

	.set	LVOAllocMem, -198
	.set	LVOFreeMem, -210
	.set	LVOOpenLibrary, -552
	.set	LVOCloseLibrary, -414
	.set	LVOCreatePool, -696
	.set	LVODeletePool, -702
	.set	LVOInput, -54
	.set	LVOOutput, -60
	.set	LVOClose, -36
	.set	LVOFindTask, -294
	.set	IExecAllocMem, 0x68
	.set	IExecFreeMem, 0xa4
	.set	IExecOpenLibrary, 0x1b8
	.set	IExecCloseLibrary, 0x1b0
	.set	IExecCreatePool, 0x178
	.set	IExecDeletePool, 0x17c
	.set	IExecGetInterface, 0x1f0
	.set	IExecDropInterface, 0x1f8
	.set	IDosInput, 0x5c
	.set	IDosOutput, 0x60
	.set	IDosClose, 0x50

# Memory of the data block, the stack and the pool: public (MorphOS) or
# shared (AmigaOS4), and cleared.
.if OS4
	.set	MEMF_STARTUP, 0x11000
.else
	.set	MEMF_STARTUP, 0x10001
.endif
	.set	RETURN_FAIL, 20
	.set	LIBRARY_VERSION, 37
