| Definitions of the library startup of AmigaOS beside those of
| startup_amigaos.i: the resident tag, the library base and the vectors
| that the system calls. The test of the conventions table reads the .set lines.

| The resident tag.
	.set	RTC_MATCHWORD, 0x4afc
	.set	NT_LIBRARY, 9
	.set	rtMatchTag, 0x02
	.set	rtEndSkip, 0x06
	.set	rtFlags, 0x0a
	.set	rtVersion, 0x0b
	.set	rtType, 0x0c
	.set	rtName, 0x0e
	.set	rtIdString, 0x12
	.set	rtInit, 0x16
	.set	rtRevision, 0x1a
	.set	rtTags, 0x1c
	.set	rtSize, 0x20
	.set	RTF_LIBRARY, 0		| rt_Init is 68k code, called as it is

| The library node and what the startup keeps behind it.
	.set	lnType, 0x08
	.set	lnName, 0x0a
	.set	libFlags, 0x0e
	.set	libNegSize, 0x10
	.set	libPosSize, 0x12
	.set	libVersion, 0x14
	.set	libRevision, 0x16
	.set	libIdString, 0x18
	.set	libOpenCnt, 0x20
	.set	lbMaster, 0x24		| the library's own base
	.set	lbSegList, 0x28
	.set	lbBlock, 0x2c		| the opening's global data block
	.set	lbBlockSize, 0x30
	.set	lbGlobals, 0x34		| A4 of the opening: the glue loads it
	.set	lbExec, 0x38
	.set	lbDos, 0x3c
	.set	lbMath, 0x40
	.set	lbPool, 0x44
	.set	lbIExec, 0x48		| AmigaOS4 interfaces, unused here
	.set	lbIDos, 0x4c
	.set	lbMathBas, 0x50		| AmigaOS: mathieeesingbas
	.set	LIB_POSSIZE, 0x58
	.set	LIBF_FLAGS, 0x06	| LIBF_CHANGED | LIBF_SUMUSED

| The standard vectors, then the first of the library's own.
	.set	LVOLibOpen, -6
	.set	LVOLibClose, -12
	.set	LVOLibExpunge, -18
	.set	LVOLibQuery, -24
	.set	LVOFirstUser, -30
	.set	LIB_VECTORS, 4

	.set	JMP_ABS, 0x4ef9
