# Floating point: doubles in f1. Floor, ceiling, sine, cosine, e^x and the
# square root are computed here; the other functions go to
# mathieeedoubtrans through the 68k emulation (on AmigaOS4 too, whose
# startup provides the same entry), the double in D0/D1 and the result
# back in r3/r4.
#
# Constants lie inside each function behind a `bl` over them; the
# functions that need scratch memory open a frame for it.
	.include "rt.i"

	.set	rtMathDoubTrans, -0xcc
	.set	emulD2, 0x08
	.set	emulD3, 0x0c
	.set	emulA0, 0x20

	.set	LVOIEEEDPAtan, -30
	.set	LVOIEEEDPTan, -48
	.set	LVOIEEEDPSincos, -54
	.set	LVOIEEEDPSinh, -60
	.set	LVOIEEEDPCosh, -66
	.set	LVOIEEEDPTanh, -72
	.set	LVOIEEEDPLog, -84
	.set	LVOIEEEDPPow, -90
	.set	LVOIEEEDPAsin, -114
	.set	LVOIEEEDPAcos, -120
	.set	LVOIEEEDPLog10, -126

# MATHCALL lvo: calls mathieeedoubtrans with D0/D1 from 8(r1) (and D2/D3
# from 16(r1), for the functions with two operands) and returns its D0/D1
# result in f1. Needs the frame of ENTER.
	.macro	MATHCALL lvo
	lwz	r3,8(r1)
	stw	r3,emulD0(r2)
	lwz	r3,12(r1)
	stw	r3,emulD1(r2)
	lwz	r3,16(r1)
	stw	r3,emulD2(r2)
	lwz	r3,20(r1)
	stw	r3,emulD3(r2)
	lwz	r0,rtMathDoubTrans(r13)
	stw	r0,emulA6(r2)
	li	r3,\lvo
	lwz	r0,emulCall(r2)
	mtctr	r0
	bctrl
	stw	r3,8(r1)
	stw	r4,12(r1)
	lfd	f1,8(r1)
	.endm

# MATH1 lvo: a whole function of one double through the library.
	.macro	MATH1 lvo
	ENTER
	stfd	f1,8(r1)
	MATHCALL \lvo
	LEAVE
	blr
	.endm

	FUNC	P_FTAN
	MATH1	LVOIEEEDPTan
	FUNC	P_FLOG
	MATH1	LVOIEEEDPLog
	FUNC	P_FLOG10
	MATH1	LVOIEEEDPLog10
	FUNC	P_FATAN
	MATH1	LVOIEEEDPAtan
	FUNC	P_FASIN
	MATH1	LVOIEEEDPAsin
	FUNC	P_FACOS
	MATH1	LVOIEEEDPAcos
	FUNC	P_FSINH
	MATH1	LVOIEEEDPSinh
	FUNC	P_FCOSH
	MATH1	LVOIEEEDPCosh
	FUNC	P_FTANH
	MATH1	LVOIEEEDPTanh

# Fpow(x, y) -> x^y: the library takes y in D0/D1 and x in D2/D3.
	FUNC	P_FPOW
	ENTER
	stfd	f2,8(r1)
	stfd	f1,16(r1)
	MATHCALL LVOIEEEDPPow
	LEAVE
	blr

# Fsincos(cosine address, x) -> sin x; the library stores cos x at A0.
	FUNC	P_FSINCOS
	ENTER
	stw	r3,emulA0(r2)
	stfd	f1,8(r1)
	MATHCALL LVOIEEEDPSincos
	LEAVE
	blr

# #Fabs_OLD: retired; the inline Fabs replaced it.
	FUNC	P_FABS_OLD
	fabs	f1,f1
	blr

# Ffloor and Fceil: |x| < 2^52 is rounded to an integer by adding and
# taking away 2^52, then moved one down (up) when the rounding went the
# wrong way. Larger magnitudes, which are integers already, infinities,
# NaNs and zeros come back unchanged; the result keeps the sign of x, as
# -0.5 rounds up to -0.
	.macro	FLOORCEIL ceil
	mflr	r0
	bl	.Lfc_data\@
	.long	0x43300000,0x00000000	# 2^52
	.long	0x3ff00000,0x00000000	# 1.0
	.long	0x00000000,0x00000000	# 0.0
.Lfc_data\@:
	mflr	r12
	mtlr	r0
	lfd	f3,0(r12)
	fabs	f2,f1
	fcmpu	cr0,f2,f3
	bnllr				# not below 2^52, or NaN
	lfd	f4,16(r12)
	fcmpu	cr0,f2,f4
	beqlr				# +0 and -0
	fadd	f5,f2,f3
	fsub	f5,f5,f3		# |x| rounded to nearest
	fcmpu	cr1,f1,f4
	bgt	cr1,.Lfc_pos\@
	fneg	f5,f5
.Lfc_pos\@:
	lfd	f6,8(r12)
	fcmpu	cr0,f5,f1
.if \ceil
	bnl	.Lfc_ok\@
	fadd	f5,f5,f6
.else
	bng	.Lfc_ok\@
	fsub	f5,f5,f6
.endif
.Lfc_ok\@:
	fabs	f1,f5
	bgtlr	cr1
	fnabs	f1,f5
	blr
	.endm

	FUNC	P_FFLOOR
	FLOORCEIL 0
	FUNC	P_FCEIL
	FLOORCEIL 1

# Fsin and Fcos. The argument is reduced to r in [-pi/4, pi/4] around the
# nearest multiple q of pi/2, with pi/2 in three parts and fused
# multiply-subtract steps, so that the reduction stays exact to the last
# bit for every argument this accepts (Fsin of the double nearest pi/2 is
# exactly 1). The sine and cosine of r come from their Taylor series up to
# r^15 and r^16, and q mod 4 picks which one, with which sign (cos x is
# sin(x + pi/2): one quadrant further). Arguments with |2x/pi| of 2^51 or
# more, where no bit of the fraction of q survives, give a NaN, as do
# infinities; NaNs come back unchanged.
	.macro	TRIG cos
	mflr	r0
	bl	.Ltr_data\@
	.long	0x3fe45f30,0x6dc9c883	# 0: 2/pi
	.long	0x43380000,0x00000000	# 8: 1.5 * 2^52, rounds to an integer
	.long	0x3ff921fb,0x54442d18	# 16: pi/2, first part
	.long	0x3c91a626,0x33145c07	# 24: second part
	.long	0xb91f1976,0xb7ed8fbc	# 32: third part
	.long	0x43200000,0x00000000	# 40: 2^51
	.long	0x7ff80000,0x00000000	# 48: NaN
	.long	0x3ff00000,0x00000000	# 56: 1.0
	.long	0xbd6ae7f3,0xe733b81f	# 64: -1/15!
	.long	0x3de61246,0x13a86d09	# +1/13!
	.long	0xbe5ae645,0x67f544e4	# -1/11!
	.long	0x3ec71de3,0xa556c734	# +1/9!
	.long	0xbf2a01a0,0x1a01a01a	# -1/7!
	.long	0x3f811111,0x11111111	# +1/5!
	.long	0xbfc55555,0x55555555	# 112: -1/3!
	.long	0x3d2ae7f3,0xe733b81f	# 120: +1/16!
	.long	0xbda93974,0xa8c07c9d	# -1/14!
	.long	0x3e21eed8,0xeff8d898	# +1/12!
	.long	0xbe927e4f,0xb7789f5c	# -1/10!
	.long	0x3efa01a0,0x1a01a01a	# +1/8!
	.long	0xbf56c16c,0x16c16c17	# -1/6!
	.long	0x3fa55555,0x55555555	# +1/4!
	.long	0xbfe00000,0x00000000	# 176: -1/2!
.Ltr_data\@:
	mflr	r12
	mtlr	r0
	fcmpu	cr0,f1,f1
	bunlr
.if \cos == 0
	fsub	f0,f1,f1
	fcmpu	cr0,f1,f0
	beqlr				# sin of -0 is -0
.endif
	lfd	f2,0(r12)
	lfd	f3,8(r12)
	fmul	f4,f1,f2
	fabs	f5,f4
	lfd	f6,40(r12)
	fcmpu	cr0,f5,f6
	blt	.Ltr_ok\@
	lfd	f1,48(r12)
	blr
.Ltr_ok\@:
	stwu	r1,-16(r1)
	fadd	f4,f4,f3
	stfd	f4,8(r1)
	lwz	r5,12(r1)		# q mod 2^32
	addi	r1,r1,16
	fsub	f4,f4,f3		# q
	lfd	f5,16(r12)
	fnmsub	f6,f4,f5,f1
	lfd	f5,24(r12)
	fnmsub	f6,f4,f5,f6
	lfd	f5,32(r12)
	fnmsub	f6,f4,f5,f6		# r
	fmul	f7,f6,f6		# r^2
	addi	r6,r12,64
	lfd	f8,0(r6)
	li	r7,6
	mtctr	r7
.Ltr_sin\@:
	lfdu	f9,8(r6)
	fmadd	f8,f8,f7,f9
	bdnz	.Ltr_sin\@
	fmul	f8,f8,f7
	fmadd	f10,f8,f6,f6		# sin r
	lfdu	f8,8(r6)
	li	r7,7
	mtctr	r7
.Ltr_cos\@:
	lfdu	f9,8(r6)
	fmadd	f8,f8,f7,f9
	bdnz	.Ltr_cos\@
	lfd	f9,56(r12)
	fmadd	f11,f8,f7,f9		# cos r
	addi	r5,r5,\cos
	andi.	r6,r5,1
	fmr	f1,f10
	beq	.Ltr_even\@
	fmr	f1,f11
.Ltr_even\@:
	andi.	r6,r5,2
	beqlr
	fneg	f1,f1
	blr
	.endm

	FUNC	P_FSIN
	TRIG	0
	FUNC	P_FCOS
	TRIG	1

# Fexp(x): x = k ln 2 + r with |r| <= ln 2 / 2 (ln 2 in two parts), e^r
# from its Taylor series up to r^13, then scaled by 2^k in two halves so
# that results near the ends of the range neither overflow early nor lose
# the subnormals. Above 710 the result is +inf, below -746 it is 0; NaNs
# come back unchanged.
	FUNC	P_FEXP
	mflr	r0
	bl	.Lexp_data
	.long	0x3ff71547,0x652b82fe	# 0: 1/ln 2
	.long	0x43380000,0x00000000	# 8: 1.5 * 2^52
	.long	0x3fe62e42,0xfefa39ef	# 16: ln 2, first part
	.long	0x3c7abc9e,0x3b39803f	# 24: second part
	.long	0x40863000,0x00000000	# 32: 710
	.long	0xc0875000,0x00000000	# 40: -746
	.long	0x7ff00000,0x00000000	# 48: +inf
	.long	0x00000000,0x00000000	# 56: 0
	.long	0x3ff00000,0x00000000	# 64: 1
	.long	0x3de61246,0x13a86d09	# 72: 1/13!
	.long	0x3e21eed8,0xeff8d898	# 1/12!
	.long	0x3e5ae645,0x67f544e4	# 1/11!
	.long	0x3e927e4f,0xb7789f5c	# 1/10!
	.long	0x3ec71de3,0xa556c734	# 1/9!
	.long	0x3efa01a0,0x1a01a01a	# 1/8!
	.long	0x3f2a01a0,0x1a01a01a	# 1/7!
	.long	0x3f56c16c,0x16c16c17	# 1/6!
	.long	0x3f811111,0x11111111	# 1/5!
	.long	0x3fa55555,0x55555555	# 1/4!
	.long	0x3fc55555,0x55555555	# 1/3!
	.long	0x3fe00000,0x00000000	# 1/2!
.Lexp_data:
	mflr	r12
	mtlr	r0
	fcmpu	cr0,f1,f1
	bunlr
	lfd	f2,32(r12)
	fcmpu	cr0,f1,f2
	ble	.Lexp_notbig
	lfd	f1,48(r12)
	blr
.Lexp_notbig:
	lfd	f2,40(r12)
	fcmpu	cr0,f1,f2
	bge	.Lexp_range
	lfd	f1,56(r12)
	blr
.Lexp_range:
	stwu	r1,-32(r1)
	lfd	f2,0(r12)
	lfd	f3,8(r12)
	fmadd	f4,f1,f2,f3
	stfd	f4,8(r1)
	lwz	r5,12(r1)		# k
	fsub	f4,f4,f3
	lfd	f5,16(r12)
	fnmsub	f6,f4,f5,f1
	lfd	f5,24(r12)
	fnmsub	f6,f4,f5,f6		# r
	addi	r6,r12,72
	lfd	f8,0(r6)
	li	r7,11
	mtctr	r7
.Lexp_poly:
	lfdu	f9,8(r6)
	fmadd	f8,f8,f6,f9
	bdnz	.Lexp_poly
	lfd	f9,64(r12)
	fmadd	f8,f8,f6,f9
	fmadd	f8,f8,f6,f9		# e^r
	srawi	r6,r5,1			# k = k1 + k2, both in the normal range
	subf	r7,r6,r5
	addi	r6,r6,1023
	slwi	r6,r6,20
	addi	r7,r7,1023
	slwi	r7,r7,20
	li	r0,0
	stw	r6,8(r1)
	stw	r0,12(r1)
	stw	r7,16(r1)
	stw	r0,20(r1)
	lfd	f2,8(r1)
	lfd	f3,16(r1)
	fmul	f8,f8,f2
	fmul	f1,f8,f3
	addi	r1,r1,32
	blr

# Fsqrt(x): a start value from halving the exponent bits, four Newton
# steps y := (y + x/y) / 2 and a last correction y += (x - y^2) / 2y with
# a fused residual. Subnormals are scaled into the normal range first.
# Zeros, +inf and NaNs come back unchanged; a negative argument has no
# square root and gives a NaN.
	FUNC	P_FSQRT
	mflr	r0
	bl	.Lsq_data
	.long	0x00000000,0x00000000	# 0: 0
	.long	0x7ff80000,0x00000000	# 8: NaN
	.long	0x7ff00000,0x00000000	# 16: +inf
	.long	0x00100000,0x00000000	# 24: 2^-1022, the least normal
	.long	0x46b00000,0x00000000	# 32: 2^108
	.long	0x3c900000,0x00000000	# 40: 2^-54
	.long	0x3ff00000,0x00000000	# 48: 1
	.long	0x3fe00000,0x00000000	# 56: 0.5
.Lsq_data:
	mflr	r12
	mtlr	r0
	fcmpu	cr0,f1,f1
	bunlr
	lfd	f2,0(r12)
	fcmpu	cr0,f1,f2
	beqlr
	bgt	.Lsq_pos
	lfd	f1,8(r12)
	blr
.Lsq_pos:
	lfd	f2,16(r12)
	fcmpu	cr0,f1,f2
	beqlr
	lfd	f3,48(r12)		# scale of the result
	lfd	f2,24(r12)
	fcmpu	cr0,f1,f2
	bge	.Lsq_normal
	lfd	f2,32(r12)
	fmul	f1,f1,f2
	lfd	f3,40(r12)
.Lsq_normal:
	stwu	r1,-16(r1)
	stfd	f1,8(r1)
	lwz	r5,8(r1)
	srwi	r5,r5,1
	addis	r5,r5,0x1ff8
	li	r0,0
	stw	r5,8(r1)
	stw	r0,12(r1)
	lfd	f4,8(r1)		# y
	addi	r1,r1,16
	lfd	f5,56(r12)
	li	r7,4
	mtctr	r7
.Lsq_newton:
	fdiv	f6,f1,f4
	fadd	f6,f4,f6
	fmul	f4,f6,f5
	bdnz	.Lsq_newton
	fnmsub	f6,f4,f4,f1		# x - y^2
	fdiv	f7,f5,f4		# 1 / 2y
	fmadd	f4,f6,f7,f4
	fmul	f1,f4,f3
	blr

# Ftieee(x) -> the single-precision pattern of x, rounded. A NaN keeps its
# quiet bit and the top of its payload, so that Ffieee and Ftieee undo
# each other for every pattern.
	FUNC	P_FTIEEE
	fcmpu	cr0,f1,f1
	bun	.Lti_nan
	frsp	f1,f1
.Lti_nan:
	stwu	r1,-16(r1)
	stfs	f1,8(r1)
	lwz	r3,8(r1)
	addi	r1,r1,16
	blr

# Ffieee(pattern) -> the single-precision value as a double.
	FUNC	P_FFIEEE
	stwu	r1,-16(r1)
	stw	r3,8(r1)
	lfs	f1,8(r1)
	addi	r1,r1,16
	blr

# #___I2F: retired; the signed integer in r0 to a double in f0, r3 and r4
# kept. Helper convention: scratch just below the stack pointer.
	FUNC	P_PRIVATE_I2F
	stfd	f13,-8(r1)
	stw	r3,-12(r1)
	lis	r3,0x4330
	stw	r3,-24(r1)
	xoris	r3,r0,0x8000
	stw	r3,-20(r1)
	lfd	f0,-24(r1)		# 2^52 + 2^31 + n
	lis	r3,0x8000
	stw	r3,-20(r1)
	lfd	f13,-24(r1)		# 2^52 + 2^31
	fsub	f0,f0,f13
	lwz	r3,-12(r1)
	lfd	f13,-8(r1)
	blr

# #WtoD and #DtoW: retired; a 64-bit integer (|n| < 2^51) held as the bits
# of f1 to its value as a double and back, rounded to nearest, by the
# magic number 1.5 * 2^52 whose low mantissa bits are the integer.
	FUNC	P_PRIVATE_WTOD
	stfd	f1,-8(r1)
	lwz	r3,-8(r1)
	addis	r3,r3,0x4338
	stw	r3,-8(r1)
	lfd	f1,-8(r1)
	lis	r3,0x4338
	stw	r3,-16(r1)
	li	r3,0
	stw	r3,-12(r1)
	lfd	f0,-16(r1)
	fsub	f1,f1,f0
	blr

	FUNC	P_PRIVATE_DTOW
	lis	r3,0x4338
	stw	r3,-16(r1)
	li	r3,0
	stw	r3,-12(r1)
	lfd	f0,-16(r1)
	fadd	f1,f1,f0
	stfd	f1,-8(r1)
	lwz	r3,-8(r1)
	addis	r3,r3,-0x4338
	stw	r3,-8(r1)
	lfd	f1,-8(r1)
	blr
