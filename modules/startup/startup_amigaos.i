| Definitions of the AmigaOS startup modules: the OS calls of
| conventions.txt and the run-time globals the startups fill (offsets from
| A4). The test of the conventions table reads the .set lines of this file.

	.set	rtTaskPool, -0x78
	.set	rtStdIn, -0x5c
	.set	rtStackBottom, -0x40
	.set	rtMathSingTrans, -0x3c
	.set	rtMathSingBas, -0x38
	.set	rtGraphicsBase, -0x34
	.set	rtIntuitionBase, -0x30
	.set	rtDosBase, -0x2c
	.set	rtExecBase, -0x28
	.set	rtReturnCode, -0x1c
	.set	rtExitPoint, -0x18
	.set	rtMemList, -0x14
	.set	rtConsole, -0xc
	.set	rtStdOut, -0x8
| The startup's own: where its frame lies, for the exit point, which may be
| reached from any depth of the program's stack.
	.set	rtStartupFrame, -0xa0

	.set	ExecBaseAddress, 0x4
	.set	LibVersion, 0x14
	.set	tcSPLower, 0x3a		| task: its stack's lowest address
	.set	tcSPUpper, 0x3e		| task: its stack's end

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

| Memory of the data block, the stack and the pool: any kind, cleared.
	.set	MEMF_STARTUP, 0x10000
	.set	RETURN_FAIL, 20
	.set	LIBRARY_VERSION, 37

| STDIOPOOL dos, exec: the input and output of the running process into the
| run-time globals (A4), then, with A6 = exec, D0 a pool of the startups'
| memory (puddles of 4096 bytes, threshold 2048) or 0.
	.macro	STDIOPOOL dos, exec
	movea.l	\dos,a6
	jsr	LVOInput(a6)
	move.l	d0,rtStdIn(a4)
	jsr	LVOOutput(a6)
	move.l	d0,rtStdOut(a4)
	movea.l	\exec,a6
	move.l	#MEMF_STARTUP,d0
	move.l	#4096,d1
	move.l	#2048,d2
	jsr	LVOCreatePool(a6)
	.endm
