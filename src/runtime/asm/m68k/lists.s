| Lists: heap lists, copying, appending and comparing, the 68k accessors,
| and the four functions that apply a quoted expression to every element.
| A LIST is {u16 maximum, u16 length} in front of its longwords; a heap
| list carries the heap string's {block size, next} in front of that.
|
| A quoted expression is a subroutine of the procedure that wrote it: it
| reads that procedure's locals through A5 and its register variables in
| D3-D7, so the iterators leave those alone and keep their own state in
| scratch registers that they save on the stack around every call.
	.include "rt.i"
	.include "io.i"

| List(max, pool) -> a new empty heap list, or NIL. A maximum beyond the
| 16-bit field is refused.
	FUNC	P_LIST
	move.l	8(sp),d0
	move.l	4(sp),d1
	bne.s	.LL_pool
	move.l	rtTaskPool(a4),d1
.LL_pool:
	cmp.l	#65535,d0
	bhi.s	.LL_nil
	move.l	d0,d2
	movea.l	d1,a0
	lsl.l	#2,d0
	add.l	#12,d0
	movea.l	4.w,a6
	jsr	_LVOAllocPooled(a6)
	tst.l	d0
	beq.s	.LL_out
	movea.l	d0,a0
	move.l	d2,d1
	lsl.l	#2,d1
	add.l	#12,d1
	move.l	d1,(a0)+
	clr.l	(a0)+
	swap	d2
	clr.w	d2
	move.l	d2,(a0)+
	move.l	a0,d0
.LL_out:
	rts
.LL_nil:
	moveq	#0,d0
	rts

| #List_OLD(max): List from the task's pool.
	FUNC	P_LIST_OLD
	move.l	4(sp),d0
	move.l	rtTaskPool(a4),d1
	cmp.l	#65535,d0
	bhi.s	.LLO_nil
	move.l	d0,d2
	movea.l	d1,a0
	lsl.l	#2,d0
	add.l	#12,d0
	movea.l	4.w,a6
	jsr	_LVOAllocPooled(a6)
	tst.l	d0
	beq.s	.LLO_out
	movea.l	d0,a0
	move.l	d2,d1
	lsl.l	#2,d1
	add.l	#12,d1
	move.l	d1,(a0)+
	clr.l	(a0)+
	swap	d2
	clr.w	d2
	move.l	d2,(a0)+
	move.l	a0,d0
.LLO_out:
	rts
.LLO_nil:
	moveq	#0,d0
	rts

| LIST_COUNT: D0 = the count argument at \off(sp), ALL (low word 0xFFFF)
| meaning the length of the list in A1.
	.macro	LIST_COUNT off
	moveq	#0,d0
	move.w	\off+2(sp),d0
	cmp.w	#0xffff,d0
	bne.s	.Lgiven\@
	move.w	-2(a1),d0
.Lgiven\@:
	.endm

| ListCopy(dest, src, n) -> dest: its length becomes the count copied, so
| copying an empty list empties it.
	FUNC	P_LISTCOPY
	movea.l	12(sp),a0
	movea.l	8(sp),a1
	LIST_COUNT 4
	moveq	#0,d1
	move.w	-4(a0),d1
	cmp.l	d1,d0
	bls.s	.LLC_n
	move.l	d1,d0
.LLC_n:
	move.w	d0,-2(a0)
	movea.l	a0,a2
	bra.s	.LLC_test
.LLC_loop:
	move.l	(a1)+,(a2)+
.LLC_test:
	subq.l	#1,d0
	bcc.s	.LLC_loop
	move.l	a0,d0
	rts

| ListAdd(dest, src, n) -> dest, with at most the room that is left added.
	FUNC	P_LISTADD
	movea.l	12(sp),a0
	movea.l	8(sp),a1
	LIST_COUNT 4
	moveq	#0,d1
	move.w	-4(a0),d1
	moveq	#0,d2
	move.w	-2(a0),d2
	sub.l	d2,d1
	bpl.s	.LLA_room
	moveq	#0,d1
.LLA_room:
	cmp.l	d1,d0
	bls.s	.LLA_n
	move.l	d1,d0
.LLA_n:
	lea	(a0,d2.l*4),a2
	add.w	d0,-2(a0)
	bra.s	.LLA_test
.LLA_loop:
	move.l	(a1)+,(a2)+
.LLA_test:
	subq.l	#1,d0
	bcc.s	.LLA_loop
	move.l	a0,d0
	rts

| ListCmp(a, b, n) -> TRUE when a has exactly n elements and they equal the
| first n of b; a b shorter than n is not read beyond its length.
	FUNC	P_LISTCMP
	movea.l	12(sp),a0
	movea.l	8(sp),a1
	LIST_COUNT 4
	cmp.w	-2(a0),d0
	bne.s	.LLM_false
	cmp.w	-2(a1),d0
	bhi.s	.LLM_false
	bra.s	.LLM_test
.LLM_loop:
	cmpm.l	(a0)+,(a1)+
	bne.s	.LLM_false
.LLM_test:
	subq.l	#1,d0
	bcc.s	.LLM_loop
	moveq	#-1,d0
	rts
.LLM_false:
	moveq	#0,d0
	rts

	FUNC	P_LISTLEN		| ListLen(l) -> current length
	movea.l	4(sp),a0
	moveq	#0,d0
	move.w	-2(a0),d0
	rts

	FUNC	P_LISTMAX		| ListMax(l) -> maximum length
	movea.l	4(sp),a0
	moveq	#0,d0
	move.w	-4(a0),d0
	rts

	FUNC	P_LISTITEM		| ListItem(l, i) -> l[i], unchecked
	movea.l	8(sp),a0
	move.l	4(sp),d0
	move.l	(a0,d0.l*4),d0
	rts

| SetList(l, n): the length becomes n (its low 16 bits) when it fits.
	FUNC	P_SETLIST
	movea.l	8(sp),a0
	move.w	6(sp),d0
	cmp.w	-4(a0),d0
	bhi.s	.LSL_out
	move.w	d0,-2(a0)
.LSL_out:
	rts

| NewList(mlh): an empty exec list header.
	FUNC	P_NEWLIST
	movea.l	4(sp),a0
	lea	4(a0),a1
	move.l	a1,(a0)
	clr.l	(a1)
	move.l	a0,8(a0)
	rts

| Eval(code) -> the value of a quoted expression.
	FUNC	P_EVAL
	movea.l	4(sp),a0
	jmp	(a0)

| ForAll(var, l, expr) -> TRUE when the expression was non-zero for every
| element (all are visited); TRUE for an empty list.
	FUNC	P_FORALL
	movea.l	12(sp),a0
	movea.l	8(sp),a1
	movea.l	4(sp),a2
	moveq	#0,d1
	move.w	-2(a1),d1
	moveq	#-1,d2
.LFA_loop:
	subq.l	#1,d1
	bcs.s	.LFA_out
	move.l	(a1)+,(a0)
	movem.l	d1-d2/a0-a2,-(sp)
	jsr	(a2)
	movem.l	(sp)+,d1-d2/a0-a2
	tst.l	d0
	bne.s	.LFA_loop
	moveq	#0,d2
	bra.s	.LFA_loop
.LFA_out:
	move.l	d2,d0
	rts

| Exists(var, l, expr) -> TRUE when the expression was non-zero for some
| element (all are visited).
	FUNC	P_EXISTS
	movea.l	12(sp),a0
	movea.l	8(sp),a1
	movea.l	4(sp),a2
	moveq	#0,d1
	move.w	-2(a1),d1
	moveq	#0,d2
.LEX_loop:
	subq.l	#1,d1
	bcs.s	.LEX_out
	move.l	(a1)+,(a0)
	movem.l	d1-d2/a0-a2,-(sp)
	jsr	(a2)
	movem.l	(sp)+,d1-d2/a0-a2
	tst.l	d0
	beq.s	.LEX_loop
	moveq	#-1,d2
	bra.s	.LEX_loop
.LEX_out:
	move.l	d2,d0
	rts

| MapList(var, l, dest, expr) -> dest, holding the expression's value for
| every element; a dest too small for l is left alone.
	FUNC	P_MAPLIST
	movea.l	16(sp),a0
	movea.l	12(sp),a1
	movea.l	8(sp),a3
	movea.l	4(sp),a2
	moveq	#0,d1
	move.w	-2(a1),d1
	cmp.w	-4(a3),d1
	bhi.s	.LML_out
	move.w	d1,-2(a3)
	move.l	a3,-(sp)
.LML_loop:
	subq.l	#1,d1
	bcs.s	.LML_done
	move.l	(a1)+,(a0)
	movem.l	d1/a0-a3,-(sp)
	jsr	(a2)
	movem.l	(sp)+,d1/a0-a3
	move.l	d0,(a3)+
	bra.s	.LML_loop
.LML_done:
	movea.l	(sp)+,a3
.LML_out:
	move.l	a3,d0
	rts

| SelectList(var, l, dest, expr) -> the length of dest, which starts empty
| and receives var (as the expression left it) for every element whose
| value is non-zero, until it is full.
	FUNC	P_SELECTLIST
	movea.l	16(sp),a0
	movea.l	12(sp),a1
	movea.l	8(sp),a3
	movea.l	4(sp),a2
	moveq	#0,d1
	move.w	-2(a1),d1
	clr.w	-2(a3)
.LSE_loop:
	move.w	-2(a3),d0
	cmp.w	-4(a3),d0
	bcc.s	.LSE_out
	subq.l	#1,d1
	bcs.s	.LSE_out
	move.l	(a1)+,(a0)
	movem.l	d1/a0-a3,-(sp)
	jsr	(a2)
	movem.l	(sp)+,d1/a0-a3
	tst.l	d0
	beq.s	.LSE_loop
	moveq	#0,d0
	move.w	-2(a3),d0
	move.l	(a0),(a3,d0.l*4)
	addq.w	#1,-2(a3)
	bra.s	.LSE_loop
.LSE_out:
	moveq	#0,d0
	move.w	-2(a3),d0
	rts
