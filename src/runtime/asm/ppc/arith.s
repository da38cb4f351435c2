# Integer arithmetic and random numbers; the retired copies compute without
# branches.
	.include "rt.i"

	FUNC	P_MOD			# Mod(a, b) -> r3 remainder, r4 quotient
	divw	r5,r3,r4
	mullw	r6,r5,r4
	subf	r3,r6,r3
	mr	r4,r5
	blr

# RndQ(s) -> s + s, mixed with a constant when the sum is 0 or negative.
	FUNC	P_RNDQ
	add.	r3,r3,r3
	bgtlr
	xoris	r3,r3,0x1D87
	xori	r3,r3,0x2B41
	blr

# Rnd(max) -> 0 .. max-1; a negative max sets the seed and returns it.
	FUNC	P_RND
	cmpwi	r3,0
	bge	.LRND_draw
	neg	r3,r3
	stw	r3,rtRndSeed(r13)
	blr
.LRND_draw:
	lwz	r4,rtRndSeed(r13)
	add	r4,r4,r3
	add.	r4,r4,r4
	bgt	.LRND_keep
	xoris	r4,r4,0x1D87
	xori	r4,r4,0x2B41
.LRND_keep:
	stw	r4,rtRndSeed(r13)
	cmpwi	r3,0
	beqlr
	srwi	r4,r4,1
	divwu	r5,r4,r3
	mullw	r5,r5,r3
	subf	r3,r5,r4
	blr

# Signed comparison without branches: with the sign bits inverted the
# unsigned borrow of a - b says a < b; r7 = -1 then, else 0.
	.macro	LESS_MASK
	xoris	r5,r3,0x8000
	xoris	r6,r4,0x8000
	subfc	r7,r6,r5
	subfe	r7,r7,r7
	.endm

	FUNC	P_MIN_OLD		# Min(a, b)
	LESS_MASK
	xor	r8,r3,r4
	andc	r8,r8,r7
	xor	r3,r3,r8
	blr

	FUNC	P_MAX_OLD		# Max(a, b)
	LESS_MASK
	xor	r8,r3,r4
	and	r8,r8,r7
	xor	r3,r3,r8
	blr

	FUNC	P_ABS_OLD		# (a + s) XOR s, s = a >> 31
	srawi	r4,r3,31
	add	r3,r3,r4
	xor	r3,r3,r4
	blr

	FUNC	P_SIGN_OLD		# the sign, or 1 from the borrow of 0 - a
	srawi	r4,r3,31
	neg	r5,r3
	srwi	r5,r5,31
	or	r3,r4,r5
	blr

# Bounds(a, low, high): max(a, low), then min(that, high).
	FUNC	P_BOUNDS_OLD
	mr	r9,r5
	LESS_MASK			# a < low?
	xor	r8,r3,r4
	and	r8,r8,r7
	xor	r3,r3,r8
	mr	r4,r9
	LESS_MASK			# that < high?
	xor	r8,r3,r4
	andc	r8,r8,r7
	xor	r3,r3,r8
	blr
