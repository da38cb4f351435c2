| Strings: heap E-strings and their links, copying, comparing, searching
| and case changes. An E-string is {u16 maximum, u16 length} in front of
| its characters, always ended by a NUL; a heap string also carries {block
| size, next} in front of that. Length arguments count by their low 16 bits,
| so ALL (-1) is 65535.
	.include "rt.i"
	.include "io.i"

| String(max, pool) -> a new empty heap string, or NIL. Pool 0 is the
| task's pool. A maximum whose block would not fit the 16-bit fields is
| refused rather than given a block that its header overstates.
	FUNC	P_STRING
	move.l	8(sp),d0
	move.l	4(sp),d1
	bne.s	.LS_pool
	move.l	rtTaskPool(a4),d1
.LS_pool:
	cmp.l	#65519,d0
	bhi.s	.LS_nil
	move.l	d0,d2
	movea.l	d1,a0
	add.l	#16,d0
	and.l	#0xfffc,d0
	movea.l	4.w,a6
	jsr	_LVOAllocPooled(a6)
	tst.l	d0
	beq.s	.LS_out
	movea.l	d0,a0
	move.l	d2,d1
	add.l	#16,d1
	and.l	#0xfffc,d1
	move.l	d1,(a0)+
	clr.l	(a0)+
	swap	d2
	clr.w	d2
	move.l	d2,(a0)+
	clr.b	(a0)
	move.l	a0,d0
.LS_out:
	rts
.LS_nil:
	moveq	#0,d0
	rts

| #String_OLD(max): String from the task's pool.
	FUNC	P_STRING_OLD
	move.l	4(sp),d0
	move.l	rtTaskPool(a4),d1
	cmp.l	#65519,d0
	bhi.s	.LSO_nil
	move.l	d0,d2
	movea.l	d1,a0
	add.l	#16,d0
	and.l	#0xfffc,d0
	movea.l	4.w,a6
	jsr	_LVOAllocPooled(a6)
	tst.l	d0
	beq.s	.LSO_out
	movea.l	d0,a0
	move.l	d2,d1
	add.l	#16,d1
	and.l	#0xfffc,d1
	move.l	d1,(a0)+
	clr.l	(a0)+
	swap	d2
	clr.w	d2
	move.l	d2,(a0)+
	clr.b	(a0)
	move.l	a0,d0
.LSO_out:
	rts
.LSO_nil:
	moveq	#0,d0
	rts

| DisposeLink(s, pool): frees s and every string or list linked after it.
	FUNC	P_DISPOSELINK
	move.l	8(sp),d2
	move.l	4(sp),d1
	bne.s	.LDL_pool
	move.l	rtTaskPool(a4),d1
.LDL_pool:
	move.l	a2,-(sp)
	movea.l	d1,a2
.LDL_next:
	tst.l	d2
	beq.s	.LDL_out
	movea.l	d2,a1
	move.l	-8(a1),d2
	lea	-12(a1),a1
	move.l	(a1),d0
	movea.l	a2,a0
	movea.l	4.w,a6
	jsr	_LVOFreePooled(a6)
	bra.s	.LDL_next
.LDL_out:
	movea.l	(sp)+,a2
	rts

| #DisposeLink_OLD(s): DisposeLink with the task's pool.
	FUNC	P_DISPOSELINK_OLD
	move.l	4(sp),d2
	move.l	a2,-(sp)
	movea.l	rtTaskPool(a4),a2
.LDLO_next:
	tst.l	d2
	beq.s	.LDLO_out
	movea.l	d2,a1
	move.l	-8(a1),d2
	lea	-12(a1),a1
	move.l	(a1),d0
	movea.l	a2,a0
	movea.l	4.w,a6
	jsr	_LVOFreePooled(a6)
	bra.s	.LDLO_next
.LDLO_out:
	movea.l	(sp)+,a2
	rts

| StrCopy(dest, src, len) -> dest.
	FUNC	P_STRCOPY
	movea.l	12(sp),a0
	movea.l	8(sp),a1
	BOUND_BY_MAX 4
	COPY_ESTR
	move.l	a0,d0
	rts

| StrAdd(dest, src, len) -> dest: appends at most the room that is left.
	FUNC	P_STRADD
	movea.l	12(sp),a0
	movea.l	8(sp),a1
	moveq	#0,d0
	move.w	6(sp),d0
	moveq	#0,d1
	move.w	-4(a0),d1
	moveq	#0,d2
	move.w	-2(a0),d2
	sub.l	d2,d1
	bpl.s	.LSA_room
	moveq	#0,d1
.LSA_room:
	cmp.l	d1,d0
	bls.s	.LSA_n
	move.l	d1,d0
.LSA_n:
	move.l	a0,-(sp)
	adda.l	d2,a0
	COPY_ESTR 0
	movea.l	(sp)+,a0
	add.w	d2,d1
	move.w	d1,-2(a0)
	move.l	a0,d0
	rts

| StrCmp(a, b, len) -> TRUE when the first len characters are equal.
	FUNC	P_STRCMP
	movea.l	12(sp),a0
	movea.l	8(sp),a1
	moveq	#0,d1
	move.w	6(sp),d1
	moveq	#-1,d0
	bra.s	.LSC_test
.LSC_loop:
	move.b	(a0)+,d2
	cmp.b	(a1)+,d2
	bne.s	.LSC_false
	tst.b	d2
	beq.s	.LSC_out
.LSC_test:
	subq.l	#1,d1
	bcc.s	.LSC_loop
.LSC_out:
	rts
.LSC_false:
	moveq	#0,d0
	rts

| OstrCmp(a, b, len) -> 1 when a sorts first, -1 when b does, else 0;
| bytes compare as signed values.
	FUNC	P_OSTRCMP
	movea.l	12(sp),a0
	movea.l	8(sp),a1
	moveq	#0,d1
	move.w	6(sp),d1
	moveq	#0,d0
	bra.s	.LOC_test
.LOC_loop:
	move.b	(a0)+,d2
	cmp.b	(a1)+,d2
	blt.s	.LOC_less
	bgt.s	.LOC_more
	tst.b	d2
	beq.s	.LOC_out
.LOC_test:
	subq.l	#1,d1
	bcc.s	.LOC_loop
.LOC_out:
	rts
.LOC_less:
	moveq	#1,d0
	rts
.LOC_more:
	moveq	#-1,d0
	rts

| StrLen(s) -> characters up to the NUL.
	FUNC	P_STRLEN
	movea.l	4(sp),a0
	move.l	a0,d0
.LSL_loop:
	tst.b	(a0)+
	bne.s	.LSL_loop
	sub.l	a0,d0
	not.l	d0
	rts

	FUNC	P_ESTRLEN		| EstrLen(s) -> current length
	movea.l	4(sp),a0
	moveq	#0,d0
	move.w	-2(a0),d0
	rts

	FUNC	P_STRMAX		| StrMax(s) -> maximum length
	movea.l	4(sp),a0
	moveq	#0,d0
	move.w	-4(a0),d0
	rts

| SetStr(s, n): the length becomes n when n fits the maximum.
	FUNC	P_SETSTR
	movea.l	8(sp),a0
	move.l	4(sp),d0
	moveq	#0,d1
	move.w	-4(a0),d1
	cmp.l	d1,d0
	bhi.s	.LSS_out
	move.w	d0,-2(a0)
	clr.b	(a0,d0.l)
.LSS_out:
	rts

| TrimStr(s) -> the first character above blank (or the NUL).
	FUNC	P_TRIMSTR
	movea.l	4(sp),a0
.LTS_loop:
	move.b	(a0)+,d0
	beq.s	.LTS_out
	cmp.b	#32,d0
	bls.s	.LTS_loop
.LTS_out:
	subq.l	#1,a0
	move.l	a0,d0
	rts

| AstrCopy(dest, src, size) -> dest: a NUL-ended copy into size bytes.
	FUNC	P_ASTRCOPY
	movea.l	12(sp),a0
	movea.l	8(sp),a1
	move.l	4(sp),d1
	move.l	a0,d0
	subq.l	#1,d1
	bcs.s	.LAC_out
.LAC_loop:
	tst.l	d1
	beq.s	.LAC_term
	move.b	(a1)+,(a0)+
	beq.s	.LAC_out
	subq.l	#1,d1
	bra.s	.LAC_loop
.LAC_term:
	clr.b	(a0)
.LAC_out:
	rts

| InStr(s, sub, start) -> the index of the first sub in s from start, or
| -1. An empty sub is never found; a start beyond the end finds nothing
| and reads nothing past the NUL.
	FUNC	P_INSTR
	movea.l	12(sp),a0
	movea.l	8(sp),a1
	tst.b	(a1)
	beq.s	.LIS_none
	movea.l	a0,a2
.LIS_len:
	tst.b	(a2)+
	bne.s	.LIS_len
	move.l	a2,d1
	sub.l	a0,d1
	subq.l	#1,d1
	move.l	4(sp),d0
	cmp.l	d1,d0
	bhi.s	.LIS_none
	lea	(a0,d0.l),a2
.LIS_pos:
	tst.b	(a2)
	beq.s	.LIS_none
	moveq	#0,d2
.LIS_cmp:
	move.b	(a1,d2.l),d1
	beq.s	.LIS_found
	cmp.b	(a2,d2.l),d1
	bne.s	.LIS_next
	addq.l	#1,d2
	bra.s	.LIS_cmp
.LIS_next:
	addq.l	#1,a2
	bra.s	.LIS_pos
.LIS_found:
	move.l	a2,d0
	sub.l	a0,d0
	rts
.LIS_none:
	moveq	#-1,d0
	rts

	FUNC	P_UPPERSTR		| UpperStr(s) -> s, a..z made A..Z
	movea.l	4(sp),a0
	move.l	a0,d0
.LUS_loop:
	move.b	(a0)+,d1
	beq.s	.LUS_out
	cmp.b	#'a',d1
	bcs.s	.LUS_loop
	cmp.b	#'z',d1
	bhi.s	.LUS_loop
	sub.b	#32,-1(a0)
	bra.s	.LUS_loop
.LUS_out:
	rts

	FUNC	P_LOWERSTR		| LowerStr(s) -> s, A..Z made a..z
	movea.l	4(sp),a0
	move.l	a0,d0
.LLS_loop:
	move.b	(a0)+,d1
	beq.s	.LLS_out
	cmp.b	#'A',d1
	bcs.s	.LLS_loop
	cmp.b	#'Z',d1
	bhi.s	.LLS_loop
	add.b	#32,-1(a0)
	bra.s	.LLS_loop
.LLS_out:
	rts

| MidStr(dest, src, pos, len) -> dest: StrCopy from src + pos; a pos
| beyond the end of src copies nothing.
	FUNC	P_MIDSTR
	movea.l	12(sp),a1
	movea.l	a1,a2
.LMS_len:
	tst.b	(a2)+
	bne.s	.LMS_len
	move.l	a2,d1
	sub.l	a1,d1
	subq.l	#1,d1
	move.l	8(sp),d0
	cmp.l	d1,d0
	bls.s	.LMS_pos
	move.l	d1,d0
.LMS_pos:
	adda.l	d0,a1
	movea.l	16(sp),a0
	BOUND_BY_MAX 4
	COPY_ESTR
	move.l	a0,d0
	rts

| RightStr(dest, src, n) -> dest: the last n characters of src.
	FUNC	P_RIGHTSTR
	movea.l	12(sp),a0
	movea.l	8(sp),a1
	moveq	#0,d0
	move.w	-2(a1),d0
	sub.l	4(sp),d0
	bpl.s	.LRS_from
	moveq	#0,d0
.LRS_from:
	moveq	#0,d1
	move.w	-2(a1),d1
	cmp.l	d1,d0
	bls.s	.LRS_start
	move.l	d1,d0
.LRS_start:
	adda.l	d0,a1
	moveq	#0,d0
	move.w	-4(a0),d0
	COPY_ESTR
	move.l	a0,d0
	rts

| Link(s, next) -> s, linked to next (NIL: nothing).
	FUNC	P_LINK
	move.l	8(sp),d0
	beq.s	.LLK_out
	movea.l	d0,a0
	move.l	4(sp),-8(a0)
.LLK_out:
	rts

	FUNC	P_NEXT			| Next(s) -> the string linked after s
	move.l	4(sp),d0
	beq.s	.LNX_out
	movea.l	d0,a0
	move.l	-8(a0),d0
.LNX_out:
	rts

| Forward(s, n) -> the string n links further, or NIL.
	FUNC	P_FORWARD
	move.l	8(sp),d0
	move.l	4(sp),d1
.LFW_loop:
	tst.l	d0
	beq.s	.LFW_out
	tst.l	d1
	beq.s	.LFW_out
	movea.l	d0,a0
	move.l	-8(a0),d0
	subq.l	#1,d1
	bra.s	.LFW_loop
.LFW_out:
	rts
