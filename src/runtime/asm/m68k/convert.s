| Conversions between text and numbers: Val, RealVal and RealF. Floats are
| IEEE single precision, computed with mathieeesingbas.
	.include "rt.i"
	.include "io.i"

| Val(text, read) -> D0 value, D1 the characters read (also stored at read
| when it is not NIL). Leading blanks (and bytes above 127) are skipped; an
| optional '-', then '$' hex, '%' binary or decimal digits. No digit, more
| digits than the base allows in 32 bits, or a decimal overflow: 0, 0.
	FUNC	P_VAL
	movea.l	8(sp),a0
	movea.l	a0,a1
.LV_skip:
	move.b	(a0)+,d0
	beq	.LV_none
	bmi.s	.LV_skip
	cmp.b	#32,d0
	bls.s	.LV_skip
	moveq	#0,d2
	cmp.b	#'-',d0
	bne.s	.LV_base
	moveq	#1,d2
	move.b	(a0)+,d0
.LV_base:
	moveq	#0,d1
	movea.l	a0,a2
	cmp.b	#'$',d0
	beq.s	.LV_hex
	cmp.b	#'%',d0
	beq.s	.LV_bin
	subq.l	#1,a0
	movea.l	a0,a2
.LV_dec:
	move.b	(a0),d0
	sub.b	#'0',d0
	cmp.b	#9,d0
	bhi.s	.LV_decend
	mulu.l	#10,d1
	bvs	.LV_none
	andi.l	#0xff,d0
	add.l	d0,d1
	bcs	.LV_none
	addq.l	#1,a0
	bra.s	.LV_dec
.LV_decend:
	moveq	#10,d0
	bra.s	.LV_count
.LV_hex:
	move.b	(a0),d0
	sub.b	#'0',d0
	cmp.b	#9,d0
	bls.s	.LV_hexdigit
	move.b	(a0),d0
	or.b	#0x20,d0
	sub.b	#'a',d0
	cmp.b	#5,d0
	bhi.s	.LV_hexend
	add.b	#10,d0
.LV_hexdigit:
	lsl.l	#4,d1
	andi.l	#15,d0
	or.l	d0,d1
	addq.l	#1,a0
	bra.s	.LV_hex
.LV_hexend:
	moveq	#8,d0
	bra.s	.LV_count
.LV_bin:
	move.b	(a0),d0
	sub.b	#'0',d0
	cmp.b	#1,d0
	bhi.s	.LV_binend
	add.l	d1,d1
	andi.l	#1,d0
	or.l	d0,d1
	addq.l	#1,a0
	bra.s	.LV_bin
.LV_binend:
	moveq	#32,d0
| D0 = the most digits the base takes; A2 = the first digit.
.LV_count:
	move.l	a0,-(sp)
	suba.l	a2,a0
	cmpa.w	#0,a0
	beq.s	.LV_nodigit
	cmpa.l	d0,a0
	bhi.s	.LV_nodigit
	movea.l	(sp)+,a0
	tst.l	d2
	beq.s	.LV_pos
	neg.l	d1
.LV_pos:
	move.l	d1,d0
	move.l	a0,d1
	sub.l	a1,d1
	bra.s	.LV_store
.LV_nodigit:
	addq.l	#4,sp
.LV_none:
	moveq	#0,d0
	moveq	#0,d1
.LV_store:
	move.l	4(sp),d2
	beq.s	.LV_out
	movea.l	d2,a0
	move.l	d1,(a0)
.LV_out:
	rts

| RealVal(text) -> D0 the float, D1 the characters read. Blanks, an
| optional '-', digits, '.', digits. The digits are gathered into one
| integer while it stays below 10^9; further digits before the point scale
| the result, further ones after it are read but too small to count, so a
| long number never wraps. No digit: 0, 0.
	FUNC	P_REALVAL
	movem.l	d3-d6/a2,-(sp)
	movea.l	24(sp),a0
	movea.l	a0,a1
.LRV_skip:
	move.b	(a0)+,d0
	beq	.LRV_none
	cmp.b	#33,d0
	bcs.s	.LRV_skip
	subq.l	#1,a0
	moveq	#0,d6
	cmp.b	#'-',(a0)
	bne.s	.LRV_start
	moveq	#1,d6
	addq.l	#1,a0
.LRV_start:
	moveq	#0,d3			| the integer
	moveq	#0,d4			| digits of it after the point
	moveq	#0,d5			| digits before the point that did not fit
	moveq	#0,d2			| digits read
	moveq	#0,d1			| after the point
.LRV_loop:
	move.b	(a0),d0
	cmp.b	#'.',d0
	beq.s	.LRV_point
	sub.b	#'0',d0
	cmp.b	#9,d0
	bhi.s	.LRV_end
	addq.l	#1,d2
	addq.l	#1,a0
	cmp.l	#100000000,d3
	bcc.s	.LRV_over
	tst.l	d1
	beq.s	.LRV_take
	cmp.l	#9,d4
	bcc.s	.LRV_loop
.LRV_take:
	mulu.l	#10,d3
	andi.l	#0xff,d0
	add.l	d0,d3
	tst.l	d1
	beq.s	.LRV_loop
	addq.l	#1,d4
	bra.s	.LRV_loop
.LRV_over:
	tst.l	d1
	bne.s	.LRV_loop
	addq.l	#1,d5
	bra.s	.LRV_loop
.LRV_point:
	tst.l	d1
	bne.s	.LRV_end
	moveq	#1,d1
	addq.l	#1,a0
	bra.s	.LRV_loop
.LRV_end:
	tst.l	d2
	beq.s	.LRV_none
	suba.l	a1,a0
	movea.l	a0,a2
	movea.l	rtMathSingBas(a4),a6
	move.l	d3,d0
	jsr	_LVOSPFlt(a6)
	move.l	d0,d3
.LRV_scale:
	tst.l	d5
	beq.s	.LRV_div
	move.l	d3,d0
	move.l	#0x41200000,d1		| 10.0
	jsr	_LVOSPMul(a6)
	move.l	d0,d3
	subq.l	#1,d5
	bra.s	.LRV_scale
.LRV_div:
	tst.l	d4
	beq.s	.LRV_sign
	moveq	#1,d0
.LRV_pow:
	mulu.l	#10,d0
	subq.l	#1,d4
	bne.s	.LRV_pow
	jsr	_LVOSPFlt(a6)
	move.l	d0,d1
	move.l	d3,d0
	jsr	_LVOSPDiv(a6)
	move.l	d0,d3
.LRV_sign:
	tst.l	d6
	beq.s	.LRV_done
	move.l	d3,d0
	jsr	_LVOSPNeg(a6)
	move.l	d0,d3
.LRV_done:
	move.l	d3,d0
	move.l	a2,d1
	movem.l	(sp)+,d3-d6/a2
	rts
.LRV_none:
	moveq	#0,d0
	moveq	#0,d1
	movem.l	(sp)+,d3-d6/a2
	rts

| RealF(dest, f, digits) -> dest: f with digits places (0..8; more are
| taken as 8), rounded, as far as dest's maximum allows.
	FUNC	P_REALF
	movem.l	d3-d5/a2-a3,-(sp)
	movea.l	32(sp),a3
	move.l	28(sp),d3
	move.l	24(sp),d4
	lea	-16(sp),sp		| 0 value, 4 format, 12 the floor of f
	clr.w	-2(a3)
	clr.b	(a3)
	cmp.l	#8,d4
	bls.s	.LRF_digits
	moveq	#8,d4
.LRF_digits:
	movea.l	rtMathSingBas(a4),a6
	move.l	d3,d0
	jsr	_LVOSPTst(a6)
	tst.l	d0
	bpl.s	.LRF_positive
	moveq	#'-',d0
	bsr	.LRF_put
	move.l	d3,d0
	jsr	_LVOSPAbs(a6)
	move.l	d0,d3
.LRF_positive:
	moveq	#1,d0
	move.l	d4,d1
.LRF_pow:
	subq.l	#1,d1
	bcs.s	.LRF_powend
	mulu.l	#10,d0
	bra.s	.LRF_pow
.LRF_powend:
	jsr	_LVOSPFlt(a6)
	move.l	d0,d5			| 10^digits
	move.l	#0x3f000000,d0		| 0.5
	move.l	d5,d1
	jsr	_LVOSPDiv(a6)
	move.l	d3,d1
	jsr	_LVOSPAdd(a6)
	move.l	d0,d3
	jsr	_LVOSPFloor(a6)
	move.l	d0,12(sp)
	jsr	_LVOSPFix(a6)
	move.l	d0,(sp)
	lea	.LRF_ld(pc),a0
	movea.l	sp,a1
	lea	.LRF_put(pc),a2
	movea.l	4.w,a6
	jsr	_LVORawDoFmt(a6)
	tst.l	d4
	beq.s	.LRF_done
	moveq	#'.',d0
	bsr.s	.LRF_put
	movea.l	rtMathSingBas(a4),a6
	move.l	d3,d0
	move.l	12(sp),d1
	jsr	_LVOSPSub(a6)
	move.l	d5,d1
	jsr	_LVOSPMul(a6)
	jsr	_LVOSPFix(a6)
	move.l	d0,(sp)
	moveq	#'0',d0
	add.b	d4,d0
	move.b	#'%',4(sp)
	move.b	#'0',5(sp)
	move.b	d0,6(sp)
	move.b	#'.',7(sp)
	move.b	d0,8(sp)
	move.b	#'l',9(sp)
	move.b	#'d',10(sp)
	clr.b	11(sp)
	lea	4(sp),a0
	movea.l	sp,a1
	lea	.LRF_put(pc),a2
	movea.l	4.w,a6
	jsr	_LVORawDoFmt(a6)
.LRF_done:
	lea	16(sp),sp
	move.l	a3,d0
	movem.l	(sp)+,d3-d5/a2-a3
	rts
| Appends D0 to the E-string at A3 while there is room; the NUL that ends
| the formatted text is not appended.
.LRF_put:
	tst.b	d0
	beq.s	.LRF_putout
	move.l	d1,-(sp)
	moveq	#0,d1
	move.w	-2(a3),d1
	cmp.w	-4(a3),d1
	bcc.s	.LRF_full
	move.b	d0,(a3,d1.l)
	clr.b	1(a3,d1.l)
	addq.w	#1,-2(a3)
.LRF_full:
	move.l	(sp)+,d1
.LRF_putout:
	rts
.LRF_ld:
	.asciz	"%ld"
	.even
