| File input/output through dos handles: ReadStr, Inp, Out, FileLength,
| and the setters of the standard handles.
	.include "rt.i"
	.include "io.i"

| ReadStr(fh, dest) -> 0 for a line (its line feed dropped), -1 at the end
| of the file (what was read stays in dest), 1 when dest filled up before a
| line feed (the rest of the line stays in the file).
	FUNC	P_READSTR
	movem.l	d3-d4/a2-a3,-(sp)
	subq.l	#4,sp
	movea.l	24(sp),a3
	move.l	28(sp),d4
	suba.l	a2,a2
.LRS_loop:
	moveq	#0,d0
	move.w	-4(a3),d0
	cmpa.l	d0,a2
	bcc.s	.LRS_full
	move.l	d4,d1
	move.l	sp,d2
	moveq	#1,d3
	movea.l	rtDosBase(a4),a6
	jsr	_LVORead(a6)
	cmp.l	#1,d0
	blt.s	.LRS_eof
	move.b	(sp),d0
	cmp.b	#10,d0
	beq.s	.LRS_line
	move.b	d0,(a3,a2.l)
	addq.l	#1,a2
	bra.s	.LRS_loop
.LRS_line:
	moveq	#0,d0
	bra.s	.LRS_end
.LRS_full:
	moveq	#1,d0
	bra.s	.LRS_end
.LRS_eof:
	moveq	#-1,d0
.LRS_end:
	move.l	a2,d1
	clr.b	(a3,d1.l)
	move.w	d1,-2(a3)
	addq.l	#4,sp
	movem.l	(sp)+,d3-d4/a2-a3
	rts

| Inp(fh) -> the next byte, or -1 at the end of the file.
	FUNC	P_INP
	move.l	d3,-(sp)
	subq.l	#4,sp
	move.l	12(sp),d1
	move.l	sp,d2
	moveq	#1,d3
	movea.l	rtDosBase(a4),a6
	jsr	_LVORead(a6)
	cmp.l	#1,d0
	bne.s	.LI_eof
	moveq	#0,d0
	move.b	(sp),d0
	bra.s	.LI_out
.LI_eof:
	moveq	#-1,d0
.LI_out:
	addq.l	#4,sp
	move.l	(sp)+,d3
	rts

| Out(fh, c) -> dos Write's result for the one byte c.
	FUNC	P_OUT
	move.l	d3,-(sp)
	move.l	12(sp),d1
	lea	11(sp),a0
	move.l	a0,d2
	moveq	#1,d3
	movea.l	rtDosBase(a4),a6
	jsr	_LVOWrite(a6)
	move.l	(sp)+,d3
	rts

| FileLength(name) -> the size of the file, or -1 when it cannot be locked
| or examined.
	FUNC	P_FILELENGTH
	movem.l	d3-d4/a2,-(sp)
	lea	-264(sp),sp
	move.l	280(sp),d1
	moveq	#ACCESS_READ,d2
	movea.l	rtDosBase(a4),a6
	jsr	_LVOLock(a6)
	move.l	d0,d4
	beq.s	.LFL_none
	move.l	sp,d0
	addq.l	#3,d0
	and.l	#-4,d0
	movea.l	d0,a2
	move.l	d4,d1
	move.l	a2,d2
	movea.l	rtDosBase(a4),a6
	jsr	_LVOExamine(a6)
	move.l	d0,d3
	move.l	d4,d1
	movea.l	rtDosBase(a4),a6
	jsr	_LVOUnLock(a6)
	tst.l	d3
	beq.s	.LFL_none
	move.l	124(a2),d0
	bra.s	.LFL_out
.LFL_none:
	moveq	#-1,d0
.LFL_out:
	lea	264(sp),sp
	movem.l	(sp)+,d3-d4/a2
	rts

| SetStdIn(fh) / SetStdOut(fh) -> the previous handle; NIL keeps it.
	FUNC	P_SETSTDIN
	move.l	rtStdIn(a4),d0
	move.l	4(sp),d1
	beq.s	.LSI_out
	move.l	d1,rtStdIn(a4)
.LSI_out:
	rts

	FUNC	P_SETSTDOUT
	move.l	rtStdOut(a4),d0
	move.l	4(sp),d1
	beq.s	.LSO_out
	move.l	d1,rtStdOut(a4)
.LSO_out:
	rts
