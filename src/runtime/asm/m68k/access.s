| Memory access and object queries. The address is not checked.
	.include "rt.i"

	FUNC	P_LONG
	movea.l	4(sp),a0
	move.l	(a0),d0
	rts

	FUNC	P_PTR
	movea.l	4(sp),a0
	move.l	(a0),d0
	rts

	FUNC	P_INT			| sign-extended word
	movea.l	4(sp),a0
	move.w	(a0),d0
	ext.l	d0
	rts

	FUNC	P_WORD			| zero-extended word
	movea.l	4(sp),a0
	moveq	#0,d0
	move.w	(a0),d0
	rts

	FUNC	P_CHAR			| zero-extended byte
	movea.l	4(sp),a0
	moveq	#0,d0
	move.b	(a0),d0
	rts

	FUNC	P_BYTE			| sign-extended byte
	movea.l	4(sp),a0
	move.b	(a0),d0
	extb.l	d0
	rts

	FUNC	P_PUTLONG		| PutLong(address, value)
	movea.l	8(sp),a0
	move.l	4(sp),(a0)
	rts

	FUNC	P_PUTPTR
	movea.l	8(sp),a0
	move.l	4(sp),(a0)
	rts

	FUNC	P_PUTINT		| the low 16 bits of the value
	movea.l	8(sp),a0
	move.w	6(sp),(a0)
	rts

	FUNC	P_PUTWORD
	movea.l	8(sp),a0
	move.w	6(sp),(a0)
	rts

	FUNC	P_PUTCHAR		| the low 8 bits of the value
	movea.l	8(sp),a0
	move.b	7(sp),(a0)
	rts

	FUNC	P_PUTBYTE
	movea.l	8(sp),a0
	move.b	7(sp),(a0)
	rts

| ObjName(object), ObjSize(object): the method table pointer lies just
| before the object; the class record keeps the name 8 bytes and the object
| size 4 bytes before the table.
	FUNC	P_OBJNAME
	movea.l	4(sp),a0
	movea.l	-4(a0),a0
	move.l	-8(a0),d0
	rts

	FUNC	P_OBJSIZE
	movea.l	4(sp),a0
	movea.l	-4(a0),a0
	move.l	-4(a0),d0
	rts
