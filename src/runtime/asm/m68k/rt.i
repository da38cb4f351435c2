| Shared definitions of the 68k run-time functions: the run-time globals
| (offsets from A4), exec's vectors and the code sequences that every
| function repeats inline, since no function may call another.

rtFastLists	= -0x200
rtTaskPool	= -0x78
rtChunkSize	= -0x74
rtCellFree	= -0x70
rtCellChunks	= -0x6c
rtFastBytesLeft	= -0x68
rtFastChunkPtr	= -0x64
rtExceptionInfo	= -0x60
rtHandlerFp	= -0x58
rtException	= -0x54
rtHandlerSp	= -0x50
rtHandler	= -0x4c
rtStackBottom	= -0x40
rtReturnCode	= -0x1c
rtExitPoint	= -0x18
rtMemList	= -0x14

_LVOAllocMem	= -198
_LVOFreeMem	= -210
_LVOSetSignal	= -306

MEMF_CLEAR	= 0x10000
SIGBREAKF_CTRL_C = 0x1000
ID_MEM		= 0x004D454D
STACK_RESERVE	= 1000

| FUNC name: opens the section of one function. The packer lays functions
| out by these section names.
	.macro	FUNC name
	.section .text.\name,"ax"
\name:
	.endm

| RAISE_D0: raises the exception id in D0; never returns. With a handler:
| its stack and frame pointers come back, the enclosing handler's three
| longwords are popped from its stack into the globals, and control goes to
| the handler. Without one the id becomes the return code, so that a program
| ended by an exception never reports success.
	.macro	RAISE_D0
	move.l	d0,rtException(a4)
	move.l	rtHandler(a4),d1
	beq	.Lunhandled\@
	movea.l	rtHandlerSp(a4),sp
	movea.l	rtHandlerFp(a4),a5
	move.l	(sp)+,rtHandlerFp(a4)
	move.l	(sp)+,rtHandler(a4)
	move.l	(sp)+,rtHandlerSp(a4)
	movea.l	d1,a0
	jmp	(a0)
.Lunhandled\@:
	move.l	d0,rtReturnCode(a4)
	movea.l	rtExitPoint(a4),a0
	jmp	(a0)
	.endm

| TRACKED_ALLOC: D0 = size, D1 = exec attributes -> D0 = the caller's part of
| a new block on rtMemList, or 0. The block is {next, size + 8}, then the
| caller's bytes. A size whose header addition wraps fails like exhausted
| memory instead of yielding a tiny block.
	.macro	TRACKED_ALLOC
	addq.l	#8,d0
	bcs	.Lfail\@
	move.l	d0,-(sp)
	movea.l	4.w,a6
	jsr	_LVOAllocMem(a6)
	move.l	(sp)+,d1
	tst.l	d0
	beq	.Ldone\@
	movea.l	d0,a0
	move.l	rtMemList(a4),(a0)
	move.l	d1,4(a0)
	move.l	a0,rtMemList(a4)
	addq.l	#8,d0
	bra	.Ldone\@
.Lfail\@:
	moveq	#0,d0
.Ldone\@:
	.endm

| FREE_TRACKED: D0 = header address of a block on rtMemList. Unlinks it and
| gives it back to exec; an address not on the list is left alone. The list
| head is walked as if it were the link field of a block, which it is in
| shape: the link is every block's first longword.
	.macro	FREE_TRACKED
	lea	rtMemList(a4),a0
.Lscan\@:
	move.l	(a0),d1
	beq	.Lnone\@
	cmp.l	d0,d1
	beq	.Lfound\@
	movea.l	d1,a0
	bra	.Lscan\@
.Lfound\@:
	movea.l	d0,a1
	move.l	(a1),(a0)
	move.l	4(a1),d0
	movea.l	4.w,a6
	jsr	_LVOFreeMem(a6)
.Lnone\@:
	.endm

| FAST_DISPOSE: D0 = address (0: nothing), D1 = size; returns. Small sizes go
| on the free list of their class, larger ones back to exec.
	.macro	FAST_DISPOSE
	tst.l	d0
	beq	.Lout\@
	cmp.l	#256,d1
	bgt	.Lbig\@
	addq.l	#3,d1
	moveq	#-4,d2
	and.l	d2,d1
	beq	.Lout\@
	lea	rtFastLists(a4,d1.l),a0
	movea.l	d0,a1
	move.l	(a0),(a1)
	move.l	a1,(a0)
	rts
.Lbig\@:
	subq.l	#8,d0
	FREE_TRACKED
.Lout\@:
	rts
	.endm
