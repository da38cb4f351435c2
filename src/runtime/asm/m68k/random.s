| Random numbers.
	.include "rt.i"

| RndQ(s) -> s + s, mixed with a constant when the addition carried out or
| gave 0.
	FUNC	P_RNDQ
	move.l	4(sp),d0
	add.l	d0,d0
	bcs	.LRQ_mix
	bne	.LRQ_out
.LRQ_mix:
	eori.l	#0x1D872B41,d0
.LRQ_out:
	rts

| Rnd(max) -> 0 .. max-1; a negative max sets the seed. The seed lives in
| this function's own code, so it travels with the copy. It is reached with
| LEA: the 68k has no PC-relative store. The generator steps once per bit of
| max-1; for a max above 65535 all 32 bits count and the 32x32 product's
| high half spreads the seed over the whole range.
	FUNC	P_RND
	lea	.LRND_seed(pc),a0
	move.l	4(sp),d1
	bpl	.LRND_draw
	neg.l	d1
	move.l	d1,(a0)
	move.l	d1,d0
	rts
.LRND_draw:
	move.l	d1,d2
	subq.l	#1,d2
	cmp.l	#65535,d1
	bhi	.LRND_wide
	and.l	#0xFFFF,d2
.LRND_wide:
	move.l	(a0),d0
.LRND_step:
	add.l	d0,d0
	bcs	.LRND_mix
	bne	.LRND_next
.LRND_mix:
	eori.l	#0x1D872B41,d0
.LRND_next:
	lsr.l	#1,d2
	bne	.LRND_step
	move.l	d0,(a0)
	tst.l	d1
	bne	.LRND_scale
	and.l	#0xFFFF,d0
	rts
.LRND_scale:
	cmp.l	#65535,d1
	bhi	.LRND_big
	mulu.w	d1,d0
	clr.w	d0
	swap	d0
	rts
.LRND_big:
	mulu.l	d1,d2:d0
	move.l	d2,d0
	rts
	.even
.LRND_seed:
	.long	0
