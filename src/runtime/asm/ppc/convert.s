# Conversions between text and numbers: Val, RealVal and RealF. Floats are
# IEEE double precision, computed with the FPU.
	.include "rt.i"
	.include "io.i"

# Val(text, read) -> r3 value, r4 the characters read (also stored at
# read when it is not NIL). Leading blanks are skipped; then '%' binary,
# '$' hex, '-' and decimal digits, or decimal digits, with 32-bit
# wrap-around. No digit read: 0, 0.
	FUNC	P_VAL
	mr	r5,r3
.LV_skip:
	lbz	r0,0(r3)
	cmpwi	r0,0
	beq	.LV_none
	cmplwi	r0,32
	bgt	.LV_go
	addi	r3,r3,1
	b	.LV_skip
.LV_go:
	li	r8,0
	li	r6,0
	cmpwi	r0,'%'
	beq	.LV_bin
	cmpwi	r0,'$'
	beq	.LV_hex
	cmpwi	r0,'-'
	bne	.LV_dec
	li	r8,1
	addi	r3,r3,1
.LV_dec:
	mr	r7,r3
.LV_decloop:
	lbz	r0,0(r3)
	addic	r0,r0,-48
	cmplwi	r0,9
	bgt	.LV_decend
	mulli	r6,r6,10
	add	r6,r6,r0
	addi	r3,r3,1
	b	.LV_decloop
.LV_decend:
	cmpw	r3,r7
	beq	.LV_none
	cmpwi	r8,0
	beq	.LV_result
	neg	r6,r6
	b	.LV_result
.LV_hex:
	addi	r3,r3,1
	mr	r7,r3
.LV_hexloop:
	lbz	r0,0(r3)
	addic	r9,r0,-48
	cmplwi	r9,9
	ble	.LV_hexdigit
	ori	r9,r0,0x20
	addi	r9,r9,-97
	cmplwi	r9,5
	bgt	.LV_digitsend
	addi	r9,r9,10
.LV_hexdigit:
	slwi	r6,r6,4
	or	r6,r6,r9
	addi	r3,r3,1
	b	.LV_hexloop
.LV_bin:
	addi	r3,r3,1
	mr	r7,r3
.LV_binloop:
	lbz	r0,0(r3)
	addic	r9,r0,-48
	cmplwi	r9,1
	bgt	.LV_digitsend
	slwi	r6,r6,1
	or	r6,r6,r9
	addi	r3,r3,1
	b	.LV_binloop
.LV_digitsend:
	cmpw	r3,r7
	beq	.LV_none
.LV_result:
	subf	r5,r5,r3
	mr	r3,r6
	b	.LV_store
.LV_none:
	li	r3,0
	li	r5,0
.LV_store:
	cmpwi	r4,0
	beq	.LV_out
	stw	r5,0(r4)
.LV_out:
	mr	r4,r5
	blr

# RealVal(text) -> f1 the value, r3 the characters read. Blanks, an
# optional '-', digits, '.', digits; no exponent. Fraction digits beyond
# the 17th are read but do not count. No digit: 0, 0.
	FUNC	P_REALVAL
	FRAME	32
	mr	r5,r3
	bl	.LRV_k
	.long	0x43300000,0		# 2^52
	.long	0x40240000,0		# 10.0
	.long	0x3ff00000,0		# 1.0
.LRV_k:
	mflr	r12
	lfd	f2,0(r12)
	lfd	f3,8(r12)
	lfd	f6,16(r12)
	fsub	f4,f2,f2
	fmr	f5,f4
.LRV_skip:
	lbz	r0,0(r3)
	cmpwi	r0,0
	beq	.LRV_none
	cmplwi	r0,32
	bgt	.LRV_go
	addi	r3,r3,1
	b	.LRV_skip
.LRV_go:
	li	r8,0
	cmpwi	r0,'-'
	bne	.LRV_start
	li	r8,1
	addi	r3,r3,1
.LRV_start:
	li	r9,0			# digits read
	li	r10,0			# after the point
	li	r11,0			# fraction digits that count
	lis	r12,0x4330
	stw	r12,8(r1)
.LRV_loop:
	lbz	r0,0(r3)
	cmpwi	r0,'.'
	beq	.LRV_point
	addic	r0,r0,-48
	cmplwi	r0,9
	bgt	.LRV_end
	addi	r9,r9,1
	addi	r3,r3,1
	stw	r0,12(r1)
	lfd	f7,8(r1)
	fsub	f7,f7,f2
	cmpwi	r10,0
	bne	.LRV_frac
	fmadd	f4,f4,f3,f7
	b	.LRV_loop
.LRV_frac:
	cmpwi	r11,17
	bge	.LRV_loop
	addi	r11,r11,1
	fmadd	f5,f5,f3,f7
	fmul	f6,f6,f3
	b	.LRV_loop
.LRV_point:
	cmpwi	r10,0
	bne	.LRV_end
	li	r10,1
	addi	r3,r3,1
	b	.LRV_loop
.LRV_end:
	cmpwi	r9,0
	beq	.LRV_none
	fdiv	f5,f5,f6
	fadd	f1,f4,f5
	cmpwi	r8,0
	beq	.LRV_count
	fneg	f1,f1
.LRV_count:
	subf	r3,r5,r3
	UNFRAME	32
	blr
.LRV_none:
	fmr	f1,f4
	li	r3,0
	UNFRAME	32
	blr

# RealF(dest, f, digits) -> dest: f with digits places (0..8; more are
# taken as 8), rounded to nearest, as far as dest's maximum allows. The
# integer part is printed from the double itself, so values of 2^31 and
# more come out right.
#
# Frame: 8 conversion scratch, 24 dest, the text from 32, the integer
# digits built backwards below 372.
	FUNC	P_REALF
	FRAME	400
	stw	r3,24(r1)
	cmplwi	r4,8
	ble	.LRF_digits
	li	r4,8
.LRF_digits:
	bl	.LRF_k
	.long	0x43300000,0		# 2^52
	.long	0x40240000,0		# 10.0
	.long	0x3ff00000,0		# 1.0
.LRF_k:
	mflr	r12
	lfd	f2,0(r12)
	lfd	f3,8(r12)
	lfd	f5,16(r12)
	fmr	f10,f5			# 1.0
	fsub	f4,f2,f2		# 0.0
	addi	r7,r1,32
	fcmpu	cr0,f1,f4
	bge	.LRF_positive
	li	r0,'-'
	stb	r0,0(r7)
	addi	r7,r7,1
	fneg	f1,f1
.LRF_positive:
	mtctr	r4			# p := 10^digits in f5
	cmpwi	r4,0
	beq	.LRF_scaled
.LRF_pow:
	fmul	f5,f5,f3
	bdnz	.LRF_pow
.LRF_scaled:
	fmul	f6,f1,f5		# v := round(f * p)
	fcmpu	cr0,f6,f2
	bge	.LRF_whole
	fadd	f6,f6,f2
	fsub	f6,f6,f2
.LRF_whole:
	fdiv	f7,f6,f5		# ip := floor(v / p)
	fcmpu	cr0,f7,f2
	bge	.LRF_ip
	fadd	f8,f7,f2
	fsub	f8,f8,f2
	fcmpu	cr0,f8,f7
	ble	.LRF_floor
	fsub	f8,f8,f10
.LRF_floor:
	fmr	f7,f8
.LRF_ip:
	fnmsub	f9,f7,f5,f6		# frac := v - ip * p, in [0, p)
	fcmpu	cr0,f9,f4
	bge	.LRF_fracpos
	fsub	f7,f7,f10
	fadd	f9,f9,f5
.LRF_fracpos:
	fcmpu	cr0,f9,f5
	blt	.LRF_digitsip
	fadd	f7,f7,f10
	fsub	f9,f9,f5
.LRF_digitsip:
	addi	r8,r1,372
	li	r10,0
.LRF_ipdigit:
	fdiv	f8,f7,f3		# q := floor(ip / 10)
	fcmpu	cr0,f8,f2
	bge	.LRF_q
	fadd	f0,f8,f2
	fsub	f0,f0,f2
	fcmpu	cr0,f0,f8
	ble	.LRF_qfloor
	fsub	f0,f0,f10
.LRF_qfloor:
	fmr	f8,f0
.LRF_q:
	fnmsub	f0,f8,f3,f7		# the digit ip - 10 q
	fctiwz	f0,f0
	stfd	f0,8(r1)
	lwz	r0,12(r1)
	cmplwi	r0,9
	ble	.LRF_digit
	li	r0,0
.LRF_digit:
	addic	r0,r0,'0'
	stbu	r0,-1(r8)
	addi	r10,r10,1
	fmr	f7,f8
	cmplwi	r10,320
	bge	.LRF_ipdone
	fcmpu	cr0,f7,f10
	bge	.LRF_ipdigit
.LRF_ipdone:
	mtctr	r10
.LRF_ipcopy:
	lbz	r0,0(r8)
	stb	r0,0(r7)
	addi	r8,r8,1
	addi	r7,r7,1
	bdnz	.LRF_ipcopy
	cmpwi	r4,0
	beq	.LRF_text
	li	r0,'.'
	stb	r0,0(r7)
	addi	r7,r7,1
	fctiwz	f0,f9
	stfd	f0,8(r1)
	lwz	r9,12(r1)
	add	r7,r7,r4
	mr	r8,r7
	mtctr	r4
	li	r11,10
.LRF_fracdigit:
	divwu	r10,r9,r11
	mullw	r0,r10,r11
	subf	r0,r0,r9
	addic	r0,r0,'0'
	stbu	r0,-1(r8)
	mr	r9,r10
	bdnz	.LRF_fracdigit
.LRF_text:
	li	r0,0
	stb	r0,0(r7)
	addi	r4,r1,32
	subf	r5,r4,r7
	lwz	r3,24(r1)
	MIN_MAX	r5, r3
	COPY_ESTR
	UNFRAME	400
	blr
