| The retired cell allocator, kept for modules compiled against it. A cell
| is 8 bytes {head, tail}. Cells live in chunks, tracked blocks of Z + Z/64
| bytes (Z = rtChunkSize): {next chunk, end of the cell area}, the cells up
| to that end, then a mark bitmap of one bit per cell. Chunks are chained
| from rtCellChunks, free cells (linked through their head) from
| rtCellFree.
	.include "rt.i"

ID_STCK		= 0x5354434B
DEFAULT_CHUNK	= 131072

| #Cons: 4(A7) = byte size of a block of further values at 16(A7) upward,
| 8(A7) the tail, 12(A7) the head. Builds {head, tail}, then for each
| further value a cell {value, previous cell}; returns the last cell. When
| no cell is free it collects garbage and starts over: the cells it took
| so far are referenced from nowhere and come back in the collection.
	FUNC	P_CONS
	tst.l	rtChunkSize(a4)
	bne	.LC_start
	move.l	#DEFAULT_CHUNK,rtChunkSize(a4)
.LC_start:
	movea.l	rtCellFree(a4),a0
	move.l	a0,d0
	beq	.LC_collect
	move.l	(a0),rtCellFree(a4)
	move.l	12(sp),(a0)
	move.l	8(sp),4(a0)
	move.l	4(sp),d1
	lea	16(sp),a1
.LC_further:
	tst.l	d1
	ble	.LC_done
	movea.l	rtCellFree(a4),a2
	move.l	a2,d2
	beq	.LC_collect
	move.l	(a2),rtCellFree(a4)
	move.l	(a1)+,(a2)
	move.l	a0,4(a2)
	movea.l	a2,a0
	subq.l	#4,d1
	bra	.LC_further
.LC_done:
	move.l	a0,d0
	rts

| Mark: every longword from the stack pointer up to the globals that points,
| 8-aligned, into a cell area marks that cell and what it refers to.
.LC_collect:
	clr.l	rtCellFree(a4)
	movea.l	sp,a3
.LC_scan:
	cmpa.l	a4,a3
	bcc	.LC_sweep
	move.l	(a3)+,d0
	bsr	.LC_mark
	bra	.LC_scan

| Sweep: unmarked cells go on the free list, marks are cleared; D2 counts.
.LC_sweep:
	moveq	#0,d2
	movea.l	rtCellChunks(a4),a0
.LC_chunk:
	move.l	a0,d0
	beq	.LC_swept
	lea	8(a0),a1
	movea.l	4(a0),a2
	moveq	#0,d1
.LC_cell:
	cmpa.l	a2,a1
	bcc	.LC_nextchunk
	move.l	d1,d0
	lsr.l	#3,d0
	bclr	d1,(0,a2,d0.l)
	bne	.LC_live
	move.l	rtCellFree(a4),(a1)
	move.l	a1,rtCellFree(a4)
	addq.l	#1,d2
.LC_live:
	addq.l	#8,a1
	addq.l	#1,d1
	bra	.LC_cell
.LC_nextchunk:
	movea.l	(a0),a0
	bra	.LC_chunk

| Fewer than Z/32 cells came free: add a chunk, all of its cells free.
| A collection that freed fewer cells than this Cons needs grows too, or
| the Cons would collect forever.
.LC_swept:
	move.l	4(sp),d0
	asr.l	#2,d0
	addq.l	#1,d0
	cmp.l	d0,d2
	bcs	.LC_grow
	move.l	rtChunkSize(a4),d0
	lsr.l	#5,d0
	cmp.l	d0,d2
	bcc	.LC_start
.LC_grow:
	move.l	rtChunkSize(a4),d0
	move.l	d0,d1
	lsr.l	#6,d1
	add.l	d1,d0
	moveq	#0,d1
	TRACKED_ALLOC
	tst.l	d0
	beq	.LC_mem
	movea.l	d0,a0
	move.l	rtCellChunks(a4),(a0)
	move.l	a0,rtCellChunks(a4)
	movea.l	a0,a2
	adda.l	rtChunkSize(a4),a2
	move.l	a2,4(a0)
	move.l	rtChunkSize(a4),d1
	lsr.l	#8,d1
	movea.l	a2,a1
.LC_clearmap:
	clr.l	(a1)+
	subq.l	#1,d1
	bne	.LC_clearmap
	lea	8(a0),a1
.LC_freecell:
	cmpa.l	a2,a1
	bcc	.LC_start
	move.l	rtCellFree(a4),(a1)
	move.l	a1,rtCellFree(a4)
	addq.l	#8,a1
	bra	.LC_freecell
.LC_mem:
	move.l	#ID_MEM,d0
	RAISE_D0

| D0 = a value that may point at a cell. Marks the cell, then its tail
| (recursively) and its head (by looping). Uses D0-D2, A0-A2.
.LC_mark:
	tst.l	d0
	beq	.LC_markout
	moveq	#7,d1
	and.l	d0,d1
	bne	.LC_markout
	movea.l	rtCellChunks(a4),a0
.LC_find:
	move.l	a0,d1
	beq	.LC_markout
	lea	8(a0),a1
	cmp.l	a1,d0
	bcs	.LC_notin
	cmp.l	4(a0),d0
	bcs	.LC_in
.LC_notin:
	movea.l	(a0),a0
	bra	.LC_find
.LC_in:
	movea.l	4(a0),a2
	move.l	d0,d1
	sub.l	a1,d1
	lsr.l	#3,d1
	move.l	d1,d2
	lsr.l	#3,d2
	bset	d1,(0,a2,d2.l)
	bne	.LC_markout
	move.l	sp,d1
	subq.l	#8,d1
	cmp.l	rtStackBottom(a4),d1
	bcs	.LC_stack
	movea.l	d0,a1
	move.l	(a1),-(sp)
	move.l	4(a1),d0
	bsr	.LC_mark
	move.l	(sp)+,d0
	bra	.LC_mark
.LC_markout:
	rts
.LC_stack:
	move.l	#ID_STCK,d0
	RAISE_D0

| #Car(cell) -> head, #Cdr(cell) -> tail.
	FUNC	P_CAR
	movea.l	4(sp),a0
	move.l	(a0),d0
	rts

	FUNC	P_CDR
	movea.l	4(sp),a0
	move.l	4(a0),d0
	rts

| #Cell_removed(x) -> TRUE when x is a non-NIL, 8-aligned address inside a
| cell area.
	FUNC	P_CELL_REMOVED
	move.l	4(sp),d0
	beq	.LCR_no
	moveq	#7,d1
	and.l	d0,d1
	bne	.LCR_no
	movea.l	rtCellChunks(a4),a0
.LCR_chunk:
	move.l	a0,d1
	beq	.LCR_no
	lea	8(a0),a1
	cmp.l	a1,d0
	bcs	.LCR_next
	cmp.l	4(a0),d0
	bcs	.LCR_yes
.LCR_next:
	movea.l	(a0),a0
	bra	.LCR_chunk
.LCR_yes:
	moveq	#-1,d0
	rts
.LCR_no:
	moveq	#0,d0
	rts

| #FreeCells() -> the number of free cells.
	FUNC	P_FREECELLS
	moveq	#0,d0
	movea.l	rtCellFree(a4),a0
.LFC_loop:
	move.l	a0,d1
	beq	.LFC_out
	addq.l	#1,d0
	movea.l	(a0),a0
	bra	.LFC_loop
.LFC_out:
	rts

| #SetChunkSize(k): the cell chunk size becomes k KB, unless already set.
	FUNC	P_SETCHUNKSIZE
	tst.l	rtChunkSize(a4)
	bne	.LSCS_out
	move.l	4(sp),d0
	moveq	#10,d1
	lsl.l	d1,d0
	move.l	d0,rtChunkSize(a4)
.LSCS_out:
	rts
