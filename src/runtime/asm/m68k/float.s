| Floating point: floats are IEEE single-precision patterns in D0, passed
| on the stack and computed by the mathieeesingbas and mathieeesingtrans
| libraries. The accessors move doubles, floats and 64-bit values (FP1 is
| their 8-byte container) between memory and FP1.
	.include "rt.i"

mathSingTrans	= -0x3c
mathSingBas	= -0x38

_LVOIEEESPAbs	= -54
_LVOIEEESPFloor	= -90
_LVOIEEESPCeil	= -96

_LVOIEEESPAtan	= -30
_LVOIEEESPSin	= -36
_LVOIEEESPCos	= -42
_LVOIEEESPTan	= -48
_LVOIEEESPSincos = -54
_LVOIEEESPSinh	= -60
_LVOIEEESPCosh	= -66
_LVOIEEESPTanh	= -72
_LVOIEEESPExp	= -78
_LVOIEEESPLog	= -84
_LVOIEEESPPow	= -90
_LVOIEEESPSqrt	= -96
_LVOIEEESPTieee	= -102
_LVOIEEESPFieee	= -108
_LVOIEEESPAsin	= -114
_LVOIEEESPAcos	= -120
_LVOIEEESPLog10	= -126

| SP1 base, lvo: a whole function of one float argument through a library.
	.macro	SP1 base, lvo
	move.l	4(sp),d0
	movea.l	\base(a4),a6
	jmp	\lvo(a6)
	.endm

	FUNC	P_FABS
	SP1	mathSingBas, _LVOIEEESPAbs
	FUNC	P_FFLOOR
	SP1	mathSingBas, _LVOIEEESPFloor
	FUNC	P_FCEIL
	SP1	mathSingBas, _LVOIEEESPCeil
	FUNC	P_FSIN
	SP1	mathSingTrans, _LVOIEEESPSin
	FUNC	P_FCOS
	SP1	mathSingTrans, _LVOIEEESPCos
	FUNC	P_FTAN
	SP1	mathSingTrans, _LVOIEEESPTan
	FUNC	P_FEXP
	SP1	mathSingTrans, _LVOIEEESPExp
	FUNC	P_FLOG
	SP1	mathSingTrans, _LVOIEEESPLog
	FUNC	P_FLOG10
	SP1	mathSingTrans, _LVOIEEESPLog10
	FUNC	P_FSQRT
	SP1	mathSingTrans, _LVOIEEESPSqrt
	FUNC	P_FATAN
	SP1	mathSingTrans, _LVOIEEESPAtan
	FUNC	P_FASIN
	SP1	mathSingTrans, _LVOIEEESPAsin
	FUNC	P_FACOS
	SP1	mathSingTrans, _LVOIEEESPAcos
	FUNC	P_FSINH
	SP1	mathSingTrans, _LVOIEEESPSinh
	FUNC	P_FCOSH
	SP1	mathSingTrans, _LVOIEEESPCosh
	FUNC	P_FTANH
	SP1	mathSingTrans, _LVOIEEESPTanh
	FUNC	P_FTIEEE
	SP1	mathSingTrans, _LVOIEEESPTieee
	FUNC	P_FFIEEE
	SP1	mathSingTrans, _LVOIEEESPFieee

| Fpow(x, y) -> x^y: the library takes y in D0 and x in D1.
	FUNC	P_FPOW
	move.l	4(sp),d0
	move.l	8(sp),d1
	movea.l	mathSingTrans(a4),a6
	jmp	_LVOIEEESPPow(a6)

| Fsincos(cosine address, x) -> sin x; the library stores cos x at A0.
	FUNC	P_FSINCOS
	move.l	4(sp),d0
	movea.l	8(sp),a0
	movea.l	mathSingTrans(a4),a6
	jmp	_LVOIEEESPSincos(a6)

| Double(address) and Real(address): the double there, in FP1.
	FUNC	P_DOUBLE
	movea.l	4(sp),a0
	fmove.d	(a0),fp1
	rts

	FUNC	P_REAL
	movea.l	4(sp),a0
	fmove.d	(a0),fp1
	rts

| Float(address): the single there, widened, in FP1.
	FUNC	P_FLOAT
	movea.l	4(sp),a0
	fmove.s	(a0),fp1
	rts

| PutDouble(address, value) and PutReal: the float argument in FP1 to the
| address as a double; FP1 stays the result.
	FUNC	P_PUTDOUBLE
	movea.l	4(sp),a0
	fmove.d	fp1,(a0)
	rts

	FUNC	P_PUTREAL
	movea.l	4(sp),a0
	fmove.d	fp1,(a0)
	rts

| PutFloat(address, value): FP1 rounded to a single at the address.
	FUNC	P_PUTFLOAT
	movea.l	4(sp),a0
	fmove.s	fp1,(a0)
	rts

| Wide(address): the 8 bytes there in FP1, the container of 64-bit values.
	FUNC	P_WIDE
	movea.l	4(sp),a0
	fmove.d	(a0),fp1
	rts

| PutWide(address, value) -> address. The value lies on the stack, high
| word first; it is copied as two longwords, so that every pattern arrives
| intact (an FPU move would quiet the patterns of signalling NaNs).
	FUNC	P_PUTWIDE
	movea.l	12(sp),a0
	move.l	4(sp),(a0)
	move.l	8(sp),4(a0)
	move.l	a0,d0
	rts

| UlongToWide(x): the 64-bit value 0:x in FP1.
	FUNC	P_ULONGTOWIDE
	move.l	4(sp),-(sp)
	clr.l	-(sp)
	fmove.d	(sp)+,fp1
	rts
