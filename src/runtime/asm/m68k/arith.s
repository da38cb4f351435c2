| Integer arithmetic. Arguments: the last one at 4(A7), earlier ones above.
	.include "rt.i"

	FUNC	P_MUL			| Mul(a, b) -> low 32 bits of a * b
	move.l	8(sp),d0
	muls.l	4(sp),d0
	rts

	FUNC	P_DIV			| Div(a, b) -> a / b
	move.l	8(sp),d0
	divs.l	4(sp),d0
	rts

	FUNC	P_MOD			| Mod(a, b) -> D0 remainder, D1 quotient
	move.l	8(sp),d1
	divsl.l	4(sp),d0:d1
	rts

	FUNC	P_AND
	move.l	8(sp),d0
	and.l	4(sp),d0
	rts

	FUNC	P_OR
	move.l	8(sp),d0
	or.l	4(sp),d0
	rts

	FUNC	P_EOR
	move.l	8(sp),d0
	move.l	4(sp),d1
	eor.l	d1,d0
	rts

	FUNC	P_NOT_OLD
	move.l	4(sp),d0
	not.l	d0
	rts

	FUNC	P_SHL			| Shl(a, n): the count is taken modulo 64
	move.l	8(sp),d0
	move.l	4(sp),d1
	asl.l	d1,d0
	rts

	FUNC	P_SHR			| Shr(a, n): arithmetic
	move.l	8(sp),d0
	move.l	4(sp),d1
	asr.l	d1,d0
	rts

	FUNC	P_EVEN
	btst	#0,7(sp)
	seq	d0
	extb.l	d0
	rts

	FUNC	P_ODD
	btst	#0,7(sp)
	sne	d0
	extb.l	d0
	rts

	FUNC	P_MIN
	move.l	8(sp),d0
	cmp.l	4(sp),d0
	ble	.LMIN_a
	move.l	4(sp),d0
.LMIN_a:
	rts

	FUNC	P_MAX
	move.l	8(sp),d0
	cmp.l	4(sp),d0
	bge	.LMAX_a
	move.l	4(sp),d0
.LMAX_a:
	rts

	FUNC	P_SIGN
	move.l	4(sp),d0
	beq	.LSIGN_out
	bmi	.LSIGN_neg
	moveq	#1,d0
	rts
.LSIGN_neg:
	moveq	#-1,d0
.LSIGN_out:
	rts

	FUNC	P_ABS_OLD		| 0x80000000 stays as it is
	move.l	4(sp),d0
	bpl	.LABS_out
	neg.l	d0
.LABS_out:
	rts

	FUNC	P_BOUNDS		| Bounds(a, low, high)
	move.l	12(sp),d0
	cmp.l	4(sp),d0
	blt	.LBND_high
	move.l	4(sp),d0
	rts
.LBND_high:
	cmp.l	8(sp),d0
	bge	.LBND_out
	move.l	8(sp),d0
.LBND_out:
	rts
