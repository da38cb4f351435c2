# 64-bit helpers of the code generator's wide operations, and Mod64.
#
# The helpers have a private convention: the operand is 8 bytes in memory,
# high word first, at r11, and receives the result; every register but r0,
# f0, ctr and cr keeps its value (XER too: no carrying arithmetic). They
# save what they use just below the stack pointer, without a frame.
	.include "rt.i"

# SHIFT64 dir, hi, lo, n, t1, t2: shifts hi:lo by n (0..63) left (dir 0) or
# right logically (dir 1). slw and srw give 0 for amounts 32..63, so the
# three partial words cover every count without a branch.
	.macro	SHIFT64 dir, hi, lo, n, t1, t2
	neg	\t1,\n
	addi	\t1,\t1,32		# 32 - n
.if \dir == 0
	srw	\t2,\lo,\t1
	slw	\hi,\hi,\n
	or	\hi,\hi,\t2
	addi	\t1,\n,-32
	slw	\t2,\lo,\t1
	or	\hi,\hi,\t2
	slw	\lo,\lo,\n
.else
	slw	\t2,\hi,\t1
	srw	\lo,\lo,\n
	or	\lo,\lo,\t2
	addi	\t1,\n,-32
	srw	\t2,\hi,\t1
	or	\lo,\lo,\t2
	srw	\hi,\hi,\n
.endif
	.endm

# ___SHL64 / ___SHR64: the value at r11 shifted by r12, taken modulo 64 as
# the compiler folds constant shifts.
	.macro	SHIFTHELPER dir
	stw	r3,-4(r1)
	stw	r4,-8(r1)
	stw	r5,-12(r1)
	stw	r6,-16(r1)
	lwz	r3,0(r11)
	lwz	r4,4(r11)
	andi.	r5,r12,63
	SHIFT64	\dir, r3, r4, r5, r6, r0
	stw	r3,0(r11)
	stw	r4,4(r11)
	lwz	r3,-4(r1)
	lwz	r4,-8(r1)
	lwz	r5,-12(r1)
	lwz	r6,-16(r1)
	blr
	.endm

	FUNC	P_PRIVATE_SHL64
	SHIFTHELPER 0
	FUNC	P_PRIVATE_SHR64
	SHIFTHELPER 1

# DIVIDE nh, nl, dh, dl, qh, ql, n, t1, t2: unsigned nh:nl / dh:dl. The
# quotient goes to qh:ql, the remainder stays in nh:nl. A dividend below the
# divisor gives 0 at once; otherwise the divisor is shifted up to the
# dividend's leading bit and one quotient bit is made per step. A divisor
# of 0 ends too (with all quotient bits set), never loops.
	.macro	DIVIDE nh, nl, dh, dl, qh, ql, n, t1, t2
	li	\qh,0
	li	\ql,0
	cmplw	\nh,\dh
	blt	.Ldv_done\@
	bgt	.Ldv_start\@
	cmplw	\nl,\dl
	blt	.Ldv_done\@
.Ldv_start\@:
	cntlzw	\t1,\nh
	cmpwi	\nh,0
	bne	.Ldv_nz\@
	cntlzw	\t1,\nl
	addi	\t1,\t1,32
.Ldv_nz\@:
	cntlzw	\n,\dh
	cmpwi	\dh,0
	bne	.Ldv_dz\@
	cntlzw	\n,\dl
	addi	\n,\n,32
.Ldv_dz\@:
	subf	\n,\t1,\n		# leading zeros of the divisor minus the dividend's
	SHIFT64	0, \dh, \dl, \n, \t1, \t2
	addi	\n,\n,1
	mtctr	\n
.Ldv_step\@:
	slwi	\qh,\qh,1
	rlwimi	\qh,\ql,1,31,31
	slwi	\ql,\ql,1
	cmplw	\nh,\dh
	blt	.Ldv_next\@
	bgt	.Ldv_sub\@
	cmplw	\nl,\dl
	blt	.Ldv_next\@
.Ldv_sub\@:
	cmplw	\nl,\dl
	subf	\nl,\dl,\nl
	subf	\nh,\dh,\nh
	bge	.Ldv_noborrow\@
	addi	\nh,\nh,-1
.Ldv_noborrow\@:
	ori	\ql,\ql,1
.Ldv_next\@:
	srwi	\dl,\dl,1
	rlwimi	\dl,\dh,31,0,0
	srwi	\dh,\dh,1
	bdnz	.Ldv_step\@
.Ldv_done\@:
	.endm

# ___DIV64: the dividend at r11 becomes its quotient by the divisor at r12.
	FUNC	P_PRIVATE_DIV64
	stw	r3,-4(r1)
	stw	r4,-8(r1)
	stw	r5,-12(r1)
	stw	r6,-16(r1)
	stw	r7,-20(r1)
	stw	r8,-24(r1)
	stw	r9,-28(r1)
	stw	r10,-32(r1)
	lwz	r3,0(r11)
	lwz	r4,4(r11)
	lwz	r5,0(r12)
	lwz	r6,4(r12)
	DIVIDE	r3, r4, r5, r6, r7, r8, r9, r10, r0
	stw	r7,0(r11)
	stw	r8,4(r11)
	lwz	r3,-4(r1)
	lwz	r4,-8(r1)
	lwz	r5,-12(r1)
	lwz	r6,-16(r1)
	lwz	r7,-20(r1)
	lwz	r8,-24(r1)
	lwz	r9,-28(r1)
	lwz	r10,-32(r1)
	blr

# Mod64(a, b), an ordinary call: the remainder in r3:r4, the quotient in
# r5:r6, both unsigned.
	FUNC	P_MOD64
	DIVIDE	r3, r4, r5, r6, r7, r8, r9, r10, r11
	mr	r5,r7
	mr	r6,r8
	blr

# #Abs64_OLD: retired; r3:r4 negated when negative.
	FUNC	P_ABS64_OLD
	cmpwi	r3,0
	bgelr
	subfic	r4,r4,0
	subfze	r3,r3
	blr

# ___F2D64: the double in f1 (its bits also at r11) becomes the 64-bit
# integer nearest to it; |x| < 2^51. Adding 1.5 * 2^52 leaves the integer
# in the low mantissa bits, and the magic's own bits come off the high
# word (its low word is 0, so nothing borrows).
	FUNC	P_PRIVATE_F2D64
	stfd	f13,-8(r1)
	lis	r0,0x4338
	stw	r0,-16(r1)
	li	r0,0
	stw	r0,-12(r1)
	lfd	f13,-16(r1)
	fadd	f0,f1,f13
	stfd	f0,0(r11)
	stw	r3,-20(r1)		# addis cannot take r0 as its source
	lwz	r3,0(r11)
	addis	r3,r3,-0x4338
	stw	r3,0(r11)
	lwz	r3,-20(r1)
	lfd	f13,-8(r1)
	blr

# ___D642F: the 64-bit integer at r11 (-2^51 .. 2^51-1) becomes its double;
# f1 keeps its value. The reverse of ___F2D64.
	FUNC	P_PRIVATE_D642F
	stfd	f13,-8(r1)
	stw	r3,-20(r1)		# addis cannot take r0 as its source
	lwz	r3,0(r11)
	addis	r3,r3,0x4338
	stw	r3,0(r11)
	lwz	r3,-20(r1)
	lfd	f0,0(r11)
	lis	r0,0x4338
	stw	r0,-16(r1)
	li	r0,0
	stw	r0,-12(r1)
	lfd	f13,-16(r1)
	fsub	f0,f0,f13
	stfd	f0,0(r11)
	lfd	f13,-8(r1)
	blr
