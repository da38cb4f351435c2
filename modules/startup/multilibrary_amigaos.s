| The library startup of AmigaOS: the resident tag by which the system
| makes a shared library of the file, and the library's standard vectors.
|
| Every opening is a library of its own: Open makes a copy of the library
| base (the jump table and the positive side) with a global data block of
| its own, which the initialisation routine (___startinfo word 1) fills;
| the entry glue of every function loads A4 from offset lbGlobals of the
| base it is called with (A6). So no two openings share a global.
|
| rt_Init (D0 0, A0 the segment list, A6 exec's base) makes the library's
| own base: the node from the resident tag, the four standard vectors and
| the entries of ___usrlibtab (word 5) copied as they are into the jump
| table, the first at -30. It returns the base in D0; the system adds it.
|
| Open (A6 the library's base, D0 the version): a new base and data block;
| the initialisation routine; dos, mathieeesingtrans, mathieeesingbas,
| standard input and output of the opener, the pool, as rtStackBottom the
| lowest address of the opener's task's stack (FindTask(NULL)), on which
| the functions run; then `main` (word 3) when the library has one: a result other than 0 refuses the opening. An
| exception that no handler takes during the opening refuses it too.
| Close (A6 the opening's base): the library's "close" procedure (word 6)
| when it has one, then everything the opening took is given back.
| Expunge (A6 the library's base): frees that base when no opening is left
| and returns the segment list.
| The fourth vector runs the library's "query" procedure (word 7) and
| returns its result, 0 without one.
| Every vector keeps D2-D7 and A2-A6.
|
| The conventions relied on are listed in conventions.txt.

	.include "startup_amigaos.i"
	.include "multilibrary_amigaos.i"

| The frame of every vector on the caller's stack (A3).
	.set	fBase, 0		| the base the vector works on
	.set	fMaster, 4		| the library's own base
	.set	fResume, 8		| where the exit point continues
	.set	FRAME, 12

| ENTER: the frame; A6 the base. Takes A2 (___startinfo) and A3.
	.macro	ENTER
	movem.l	d2-d7/a2-a6,-(sp)
	lea	-FRAME(sp),sp
	movea.l	sp,a3
	move.l	a6,fBase(a3)
	lea	.Linfo(pc),a2
	.endm

| RELOAD: everything again from the frame, after code of the library ran.
	.macro	RELOAD
	movea.l	sp,a3
	lea	.Linfo(pc),a2
	movea.l	fBase(a3),a5
	movea.l	lbGlobals(a5),a4
	movea.l	lbExec(a5),a6
	.endm

| LEAVE: back to the caller with D0.
	.macro	LEAVE
	lea	FRAME(a3),sp
	movem.l	(sp)+,d2-d7/a2-a6
	rts
	.endm

| FREEBASE base: gives the memory of a base back; A6 exec's base.
	.macro	FREEBASE base
	movea.l	\base,a1
	moveq	#0,d0
	move.w	libNegSize(a1),d0
	suba.l	d0,a1
	moveq	#0,d1
	move.w	libPosSize(\base),d1
	add.l	d1,d0
	jsr	LVOFreeMem(a6)
	.endm

| OPENLIB name, slot, global: opens a library into the base's slot and the
| run-time global; a failure refuses the opening.
	.macro	OPENLIB name, slot, global
	lea	\name(pc),a1
	moveq	#LIBRARY_VERSION,d0
	jsr	LVOOpenLibrary(a6)
	tst.l	d0
	beq	.Lrefusedafter
	move.l	d0,\slot(a5)
	move.l	d0,\global(a4)
	.endm

| CLOSELIB slot: closes the library when it was opened.
	.macro	CLOSELIB slot
	move.l	\slot(a5),d0
	beq.s	1f
	movea.l	d0,a1
	jsr	LVOCloseLibrary(a6)
1:
	.endm

| VECTOR lvo, function: a JMP to the function at the vector.
	.macro	VECTOR lvo, function
	move.w	#JMP_ABS,\lvo(a5)
	lea	\function(pc),a0
	move.l	a0,\lvo+2(a5)
	.endm

	.text
	.globl	___startup
	.globl	___startinfo
	.globl	___libtag
| Run as a program, a library does nothing.
___startup:
	moveq	#RETURN_FAIL,d0
	rts

| The resident tag lies at 2 modulo 4, so that its address fields are
| longwords.
	.p2align 2
	.short	0
___libtag:
.Ltag:
	.short	RTC_MATCHWORD
	.long	___libtag
	.long	___libtag+rtSize
	.byte	RTF_LIBRARY, 0, NT_LIBRARY, 0
	.long	0, 0
	.long	.Linit
	.short	0
	.long	0

| rt_Init.
.Linit:
	movem.l	d2-d7/a2-a6,-(sp)
	move.l	a0,d7
	lea	.Linfo(pc),a2
	move.l	20(a2),d0
	lea	0(a2,d0.l),a3		| ___usrlibtab
	moveq	#0,d2
	movea.l	a3,a0
.Lcount:
	cmpi.w	#-1,(a0)
	beq.s	.Lcounted
	addq.l	#1,d2
	addq.l	#6,a0
	bra.s	.Lcount
.Lcounted:
	move.l	d2,d3
	addq.l	#LIB_VECTORS,d3
	mulu.w	#6,d3
	addq.l	#3,d3
	moveq	#-4,d0
	and.l	d0,d3			| the negative size
	move.l	d3,d0
	add.l	#LIB_POSSIZE,d0
	move.l	#MEMF_STARTUP,d1
	jsr	LVOAllocMem(a6)
	tst.l	d0
	beq	.Linitdone
	movea.l	d0,a5
	adda.l	d3,a5
	VECTOR	LVOLibOpen, .Lopen
	VECTOR	LVOLibClose, .Lclose
	VECTOR	LVOLibExpunge, .Lexpunge
	VECTOR	LVOLibQuery, .Lquery
	| The library's own entries, 6 bytes each, as ___usrlibtab has them.
	lea	LVOFirstUser(a5),a1
	movea.l	a3,a0
	move.l	d2,d1
	bra.s	2f
1:	move.w	(a0)+,(a1)
	move.l	(a0)+,2(a1)
	subq.l	#6,a1
2:	dbf	d1,1b
	| The node, from the resident tag.
	lea	.Ltag(pc),a0
	move.b	#NT_LIBRARY,lnType(a5)
	move.l	rtName(a0),lnName(a5)
	move.b	#LIBF_FLAGS,libFlags(a5)
	move.w	d3,libNegSize(a5)
	move.w	#LIB_POSSIZE,libPosSize(a5)
	moveq	#0,d0
	move.b	rtVersion(a0),d0
	move.w	d0,libVersion(a5)
	move.w	rtRevision(a0),libRevision(a5)
	move.l	rtIdString(a0),libIdString(a5)
	move.l	a5,lbMaster(a5)
	move.l	d7,lbSegList(a5)
	move.l	a6,lbExec(a5)
	move.l	a5,d0
.Linitdone:
	movem.l	(sp)+,d2-d7/a2-a6
	rts

| Open: D0 the opening's base, or 0.
.Lopen:
	ENTER
	move.l	a6,fMaster(a3)
	clr.l	fBase(a3)
	movea.l	a6,a0
	movea.l	lbExec(a0),a6
	moveq	#0,d4
	move.w	libNegSize(a0),d4
	moveq	#0,d0
	move.w	libPosSize(a0),d0
	add.l	d4,d0
	move.l	d0,d5
	move.l	#MEMF_STARTUP,d1
	jsr	LVOAllocMem(a6)
	tst.l	d0
	beq	.Lrefused
	| A copy of the whole base, jump table included.
	movea.l	fMaster(a3),a0
	suba.l	d4,a0
	movea.l	d0,a1
	move.l	d5,d1
	lsr.l	#2,d1
	bra.s	2f
1:	move.l	(a0)+,(a1)+
2:	dbf	d1,1b
	movea.l	d0,a5
	adda.l	d4,a5
	move.l	a5,fBase(a3)
	clr.l	lbBlock(a5)
	clr.l	lbDos(a5)
	clr.l	lbMath(a5)
	clr.l	lbMathBas(a5)
	clr.l	lbPool(a5)
	clr.w	libOpenCnt(a5)

	move.l	(a2),d0
	move.l	d0,lbBlockSize(a5)
	move.l	#MEMF_STARTUP,d1
	jsr	LVOAllocMem(a6)
	tst.l	d0
	beq	.Lnoblock
	move.l	d0,lbBlock(a5)
	move.l	d0,-(sp)
	move.l	4(a2),d0
	jsr	0(a2,d0.l)
	addq.l	#4,sp
	| A4 is the opening's globals pointer from here on.
	movea.l	sp,a3
	movea.l	fBase(a3),a5
	move.l	a4,lbGlobals(a5)
	RELOAD
	move.l	a3,rtStartupFrame(a4)
	lea	.Lresume(pc),a0
	move.l	a0,rtExitPoint(a4)
	lea	.Lrefusedafter(pc),a0
	move.l	a0,fResume(a3)
	move.l	a6,rtExecBase(a4)
	| The functions run on their callers' stacks: the opening's stack
	| bottom, from which FreeStack counts and above which the formatting
	| functions format, is the lowest address of the opener's task's
	| stack. An opener whose stack pointer lies outside its task's stack
	| bounds is refused, since no bottom would be known.
	suba.l	a1,a1
	jsr	LVOFindTask(a6)
	tst.l	d0
	beq	.Lrefusedafter
	movea.l	d0,a0
	move.l	tcSPLower(a0),d0
	cmpa.l	d0,a3
	bcs	.Lrefusedafter
	cmpa.l	tcSPUpper(a0),a3
	bcc	.Lrefusedafter
	move.l	d0,rtStackBottom(a4)

	OPENLIB	.Ldos, lbDos, rtDosBase
	OPENLIB	.Lmathtrans, lbMath, rtMathSingTrans
	OPENLIB	.Lmathbas, lbMathBas, rtMathSingBas
	STDIOPOOL lbDos(a5), lbExec(a5)
	tst.l	d0
	beq	.Lrefusedafter
	move.l	d0,lbPool(a5)
	move.l	d0,rtTaskPool(a4)

	move.l	12(a2),d0
	beq.s	.Lopened
	jsr	0(a2,d0.l)
	move.l	d0,d2
	RELOAD
	tst.l	d2
	bne	.Lrefusedafter
.Lopened:
	| From now on the library's functions run on their callers' stacks:
	| an exception that none of their handlers takes has no way back.
	lea	.Lstray(pc),a0
	move.l	a0,rtExitPoint(a4)
	move.w	#1,libOpenCnt(a5)
	movea.l	fMaster(a3),a0
	addq.w	#1,libOpenCnt(a0)
	move.l	a5,d0
	LEAVE

| The opening failed after its data block was made.
.Lrefusedafter:
	bsr	.Lrelease
	bra.s	.Lrefused
.Lnoblock:
	FREEBASE a5
.Lrefused:
	moveq	#0,d0
	LEAVE

| The exit point: an exception that no handler took, or CleanUp, while the
| library's own code ran from a vector: on with that vector.
.Lresume:
	movea.l	rtStartupFrame(a4),sp
	movea.l	sp,a3
	movea.l	fResume(a3),a0
	RELOAD
	jmp	(a0)

.Lstray:
	illegal

| Close.
.Lclose:
	ENTER
	move.l	lbMaster(a6),fMaster(a3)
	RELOAD
	move.l	a3,rtStartupFrame(a4)
	lea	.Lresume(pc),a0
	move.l	a0,rtExitPoint(a4)
	lea	.Lclosed(pc),a0
	move.l	a0,fResume(a3)
	move.l	24(a2),d0
	beq.s	.Lclosed
	jsr	0(a2,d0.l)
	RELOAD
.Lclosed:
	bsr	.Lrelease
	movea.l	fMaster(a3),a0
	subq.w	#1,libOpenCnt(a0)
	moveq	#0,d0
	LEAVE

| Gives back all that an opening took: the console, the memory of
| rtMemList, the pool, the libraries, the data block and the base. A5 the
| base, A4 its globals, A3 the frame.
.Lrelease:
	movea.l	lbExec(a5),a6
	tst.l	lbBlock(a5)
	beq.s	.Lnoglobals
	move.l	rtConsole(a4),d1
	beq.s	.Lnoconsole
	move.l	lbDos(a5),d0
	beq.s	.Lnoconsole
	movea.l	d0,a6
	jsr	LVOClose(a6)
	clr.l	rtConsole(a4)
	movea.l	lbExec(a5),a6
.Lnoconsole:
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
.Lnoglobals:
	move.l	lbPool(a5),d0
	beq.s	.Lnopool
	movea.l	d0,a0
	jsr	LVODeletePool(a6)
.Lnopool:
	CLOSELIB lbMathBas
	CLOSELIB lbMath
	CLOSELIB lbDos
	move.l	lbBlock(a5),d0
	beq.s	.Lnoblock2
	movea.l	d0,a1
	move.l	lbBlockSize(a5),d0
	jsr	LVOFreeMem(a6)
.Lnoblock2:
	FREEBASE a5
	clr.l	fBase(a3)
	rts

| Expunge: D0 the segment list once no opening is left, else 0.
.Lexpunge:
	ENTER
	movea.l	a6,a5
	movea.l	lbExec(a5),a6
	moveq	#0,d2
	tst.w	libOpenCnt(a5)
	bne.s	.Lexpunged
	move.l	lbSegList(a5),d2
	FREEBASE a5
.Lexpunged:
	move.l	d2,d0
	LEAVE

| The fourth vector: D0 the result of "query".
.Lquery:
	ENTER
	move.l	lbMaster(a6),fMaster(a3)
	moveq	#0,d0
	tst.l	28(a2)
	beq.s	.Lqueried
	RELOAD
	move.l	28(a2),d0
	jsr	0(a2,d0.l)
	movea.l	sp,a3
.Lqueried:
	LEAVE

.Ldos:	.asciz	"dos.library"
.Lmathtrans:	.asciz	"mathieeesingtrans.library"
.Lmathbas:	.asciz	"mathieeesingbas.library"

| The entry information; the compiler fills it. Word 3 stays 0 when the
| library has no `main`.
	.p2align 2
___startinfo:
.Linfo:
	.long	0, 0, 0, 0, 0, 0, 0, 0
