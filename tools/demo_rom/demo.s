; lumivex demo: an NROM cartridge with a fixed title bar, three background
; bands scrolling at their own speeds (split by sprite 0 hit and timed waits),
; golden orbs weaving through the clouds, a balloon over the mountains and a
; short looping tune. The pad steers the balloon; A, B, Select or Start hold a
; star over it.
;
; Assemble with -D SPRITE_HEAVY for the benchmark scene: 63 orbs, nine on
; every line they cross.

PPUCTRL   = $2000
PPUMASK   = $2001
PPUSTATUS = $2002
OAMADDR   = $2003
PPUSCROLL = $2005
PPUADDR   = $2006
PPUDATA   = $2007
OAMDMA    = $4014
APUSTATUS = $4015
JOY1      = $4016
APUFRAME  = $4017

oam       = $0200

; One background tile row is 8 lines; a frame line is 114 CPU cycles here
; (113.667 on the console), so the waits below drift by a third of a cycle a
; line, which the plain sky around each split absorbs.
LINES_CLOUDS_TO_MOUNTAINS = 64
LINES_MOUNTAINS_TO_GROUND = 64

; The pad byte as read_pad leaves it: A in bit 7 down to Right in bit 0.
PAD_A      = $80
PAD_B      = $40
PAD_SELECT = $20
PAD_START  = $10
PAD_UP     = $08
PAD_DOWN   = $04
PAD_LEFT   = $02
PAD_RIGHT  = $01

; The balloon's sprite Y (its top line - 1) is BALLOON_TOP + balloon_y + its
; bob (0-15): from under the title bar, with room for the star, to above the
; bottom edge.
BALLOON_TOP    = 44
BALLOON_Y_MAX  = 144
BALLOON_Y_REST = 64         ; where it floats untouched: Y 108 + bob
STEER_STEP     = 2

.include "tiles.inc"

.segment "HEADER"
    .byte "NES", $1A
    .byte 1                 ; 16 KB PRG
    .byte 1                 ; 8 KB CHR
    .byte $01               ; vertical mirroring: $2000 and $2400 side by side
    .byte $00
    .res 8, 0

.segment "ZEROPAGE"
nmi_count:  .res 1
frame:      .res 1
ptr:        .res 2
cloud_x:    .res 2          ; 8.8 fixed point scroll positions
mountain_x: .res 2
ground_x:   .res 2
orb_x:      .res 1
balloon_x:  .res 2
orb_temp:   .res 1
; Music: one stream per channel (pulse, triangle, noise), indexed by 2 x channel.
mus_ptr:    .res 6
mus_timer:  .res 6
pad:        .res 1
balloon_y:  .res 1

.segment "CODE"

reset:
    sei
    cld
    ldx #$40
    stx APUFRAME            ; no frame interrupt
    ldx #$FF
    txs
    inx
    stx PPUCTRL             ; also sets the VRAM increment to 1
    stx PPUMASK
    stx $4010
    stx APUSTATUS
    bit PPUSTATUS
@vblank1:
    bit PPUSTATUS
    bpl @vblank1

    txa
@clear:
    sta $0000,x
    sta $0100,x
    sta $0300,x
    sta $0400,x
    sta $0500,x
    sta $0600,x
    sta $0700,x
    inx
    bne @clear
    lda #$FF
@hide:
    sta oam,x               ; every sprite below the picture
    inx
    bne @hide

@vblank2:
    bit PPUSTATUS
    bpl @vblank2

    jsr load_palette
    lda #$20
    jsr load_nametable
    lda #$24
    jsr load_nametable
    jsr music_init

    ; Sprite 0: one opaque line on the bar's last pixel row, behind the bar.
    lda #23
    sta oam+0
    lda #SPR_HIT
    sta oam+1
    lda #$23                ; behind the background, palette 3
    sta oam+2
    lda #200
    sta oam+3

    lda #200
    sta orb_x
    lda #40
    sta balloon_x+1
.ifndef SPRITE_HEAVY
    lda #BALLOON_Y_REST
    sta balloon_y
.endif
    jsr update_sprites

    lda #%10001000          ; NMI on, sprites from $1000, background from $0000
    sta PPUCTRL

main:
    lda nmi_count
@wait_nmi:
    cmp nmi_count
    beq @wait_nmi

    ; The hit flag of the last frame clears at the end of vertical blank;
    ; the new one comes on the title bar's last line.
@wait_clear:
    bit PPUSTATUS
    bvs @wait_clear
@wait_hit:
    bit PPUSTATUS
    bvc @wait_hit

    lda cloud_x+1
    sta PPUSCROLL
    lda #0
    sta PPUSCROLL
    ldx #LINES_CLOUDS_TO_MOUNTAINS
    jsr wait_lines
    lda mountain_x+1
    sta PPUSCROLL
    lda #0
    sta PPUSCROLL
    ldx #LINES_MOUNTAINS_TO_GROUND
    jsr wait_lines
    lda ground_x+1
    sta PPUSCROLL
    lda #0
    sta PPUSCROLL

.ifndef SPRITE_HEAVY
    jsr read_pad
    jsr steer_balloon
.endif
    jsr advance_world
    jsr update_sprites
    jmp main

; Waits X lines of 114 cycles each.
wait_lines:
@line:
    ldy #21                 ; 2
@spin:
    dey                     ; 21 x 5 - 1 = 104
    bne @spin
    bit $00                 ; 3
    dex                     ; 2
    bne @line               ; 3
    rts

advance_world:
    inc frame
    clc
    lda cloud_x
    adc #$30
    sta cloud_x
    lda cloud_x+1
    adc #0
    sta cloud_x+1
    clc
    lda mountain_x
    adc #$80
    sta mountain_x
    lda mountain_x+1
    adc #0
    sta mountain_x+1
    clc
    lda ground_x
    adc #$40
    sta ground_x
    lda ground_x+1
    adc #1
    sta ground_x+1
    dec orb_x
    clc
    lda balloon_x
    adc #$50
    sta balloon_x
    lda balloon_x+1
    adc #0
    sta balloon_x+1
    rts

.ifndef SPRITE_HEAVY

read_pad:
    lda #1
    sta JOY1
    lsr
    sta JOY1                ; the buttons are latched
    ldx #8
@bit:
    lda JOY1
    lsr
    rol pad
    dex
    bne @bit
    rts

; The direction buttons move the balloon STEER_STEP pixels a frame, on top of
; its drift; it wraps round sideways as it drifts.
steer_balloon:
    lda pad
    and #PAD_LEFT
    beq @not_left
    lda balloon_x+1
    sec
    sbc #STEER_STEP
    sta balloon_x+1
@not_left:
    lda pad
    and #PAD_RIGHT
    beq @not_right
    lda balloon_x+1
    clc
    adc #STEER_STEP
    sta balloon_x+1
@not_right:
    lda pad
    and #PAD_UP
    beq @not_up
    lda balloon_y
    beq @not_up
    sec
    sbc #STEER_STEP
    sta balloon_y
@not_up:
    lda pad
    and #PAD_DOWN
    beq @not_down
    lda balloon_y
    cmp #BALLOON_Y_MAX
    bcs @not_down
    adc #STEER_STEP         ; carry clear
    sta balloon_y
@not_down:
    rts

ORB_COUNT = 8

; Orbs in slots 1-8, the balloon in slots 9-12, its star in slot 13.
update_sprites:
    ldx #0                  ; orb number
    ldy #4                  ; OAM offset
@orb:
    txa
    asl
    asl
    asl
    asl
    asl                     ; 32 x i
    adc orb_x
    sta oam+3,y
    txa
    asl
    asl
    asl
    asl                     ; 16 x i phase offset
    adc frame
    adc frame
    sty ptr
    tay
    lda sine64,y
    ldy ptr
    lsr
    adc #40
    sta oam+0,y
    lda #SPR_ORB
    sta oam+1,y
    txa
    and #1
    clc
    adc #1                  ; palettes 1 and 2 alternate
    sta oam+2,y
    iny
    iny
    iny
    iny
    inx
    cpx #ORB_COUNT
    bne @orb

    ; Balloon: 16x16 from four sprites, bobbing slowly.
    lda frame
    lsr
    tax
    lda sine64,x
    lsr
    lsr
    clc
    adc #BALLOON_TOP
    adc balloon_y
    sta ptr                 ; top line - 1
    lda balloon_x+1
    sta ptr+1
    ldx #0
@quarter:
    lda ptr
    cpx #2
    bcc :+
    adc #7                  ; carry set: + 8
:   sta oam+0,y
    txa
    clc
    adc #SPR_BALLOON00
    sta oam+1,y
    lda #0
    sta oam+2,y
    lda ptr+1
    cpx #1
    beq @right
    cpx #3
    bne @left
@right:
    clc
    adc #8
    bcc @left
    lda #$FF                ; past the right edge: hidden rather than wrapped
    sta oam+0,y
@left:
    sta oam+3,y
    iny
    iny
    iny
    iny
    inx
    cpx #4
    bne @quarter

    ; The star: just above the balloon's middle while a button is held,
    ; gold and violet by turns.
    lda pad
    and #PAD_A | PAD_B | PAD_SELECT | PAD_START
    beq @no_star
    lda #SPR_STAR
    sta oam+1,y
    lda frame
    lsr
    lsr
    lsr
    and #1
    clc
    adc #1
    sta oam+2,y
    lda ptr+1
    clc
    adc #4
    sta oam+3,y
    bcs @no_star            ; past the right edge: hidden rather than wrapped
    lda ptr
    sec
    sbc #8
    sta oam+0,y
    rts
@no_star:
    lda #$FF
    sta oam+0,y
    rts

.else

; 63 orbs in seven rows of nine, each row weaving on its own phase.
update_sprites:
    ldy #4
    lda #0
    sta ptr                 ; row
@row:
    ldx #0                  ; column
@column:
    lda ptr
    asl
    asl
    asl                     ; 8 x row
    adc column_x,x
    adc orb_x
    sta oam+3,y
    txa
    asl
    asl
    asl
    adc frame
    adc frame
    adc ptr
    sty ptr+1
    tay
    lda sine64,y
    ldy ptr+1
    lsr
    lsr
    sta ptr+1
    sty orb_temp
    ldy ptr
    lda row_y,y
    ldy orb_temp
    clc
    adc ptr+1
    sta oam+0,y
    lda #SPR_ORB
    sta oam+1,y
    txa
    and #1
    adc #1
    sta oam+2,y
    iny
    iny
    iny
    iny
    inx
    cpx #9
    bne @column
    inc ptr
    lda ptr
    cmp #7
    bne @row
    rts

column_x:
    .byte 0, 28, 56, 84, 112, 140, 168, 196, 224
row_y:
    .byte 34, 62, 90, 118, 146, 174, 202

.endif

load_palette:
    bit PPUSTATUS
    lda #$3F
    sta PPUADDR
    lda #$00
    sta PPUADDR
    ldx #0
@copy:
    lda palette,x
    sta PPUDATA
    inx
    cpx #32
    bne @copy
    rts

; A = high byte of the name table; copies the 960 tiles and 64 attributes.
load_nametable:
    bit PPUSTATUS
    sta PPUADDR
    lda #0
    sta PPUADDR
    lda #<nametable
    sta ptr
    lda #>nametable
    sta ptr+1
    ldx #4
    ldy #0
@copy:
    lda (ptr),y
    sta PPUDATA
    iny
    bne @copy
    inc ptr+1
    dex
    bne @copy
    rts

nmi:
    pha
    txa
    pha
    tya
    pha

    lda #0
    sta OAMADDR
    lda #>oam
    sta OAMDMA
    lda #%10001000
    sta PPUCTRL
    bit PPUSTATUS
    lda #0
    sta PPUSCROLL           ; the title bar never scrolls
    sta PPUSCROLL
    lda #%00011010          ; background and sprites; sprites enter behind the left 8 columns
    sta PPUMASK

    jsr music_update
    inc nmi_count

    pla
    tay
    pla
    tax
    pla
irq:
    rti

; ---------------------------------------------------------------- music

music_init:
    lda #%00001101          ; pulse 1, triangle, noise
    sta APUSTATUS
    lda #$08                ; sweep off (negate set so low notes never mute)
    sta $4001
    lda #$30
    sta $4000
    lda #$80
    sta $4008
    lda #$30
    sta $400C
    ldx #5
@copy:
    lda song_starts,x
    sta mus_ptr,x
    dex
    bpl @copy
    lda #1
    sta mus_timer+0
    sta mus_timer+2
    sta mus_timer+4
    rts

music_update:
    ldx #0
    jsr step_channel
    ldx #2
    jsr step_channel
    ldx #4
    ; fall through

; X = 2 x channel. Streams are (note, frames) pairs; note 0 rests, $FF loops.
step_channel:
    dec mus_timer,x
    bne @done
@next:
    jsr fetch_byte
    cmp #$FF
    bne @event
    lda song_starts,x
    sta mus_ptr,x
    lda song_starts+1,x
    sta mus_ptr+1,x
    jmp @next
@event:
    jsr play_note
    jsr fetch_byte
    sta mus_timer,x
@done:
    rts

fetch_byte:
    lda (mus_ptr,x)
    inc mus_ptr,x
    bne :+
    inc mus_ptr+1,x
:   rts

; A = note (1-64, index into the period table + 1) or 0; X = 2 x channel.
play_note:
    cpx #2
    beq @triangle
    bcs @noise
    cmp #0
    beq @pulse_rest
    tay
    lda #%10000110          ; 50% duty, decaying envelope
    sta $4000
    lda period_lo-1,y
    sta $4002
    lda period_hi-1,y
    ora #%00001000
    sta $4003
    rts
@pulse_rest:
    lda #$30
    sta $4000
    rts
@triangle:
    cmp #0
    beq @triangle_rest
    tay
    lda #$FF
    sta $4008
    lda period_lo-1,y
    sta $400A
    lda period_hi-1,y
    ora #%00001000
    sta $400B
    rts
@triangle_rest:
    lda #$80
    sta $4008
    rts
@noise:
    cmp #0
    beq @noise_done
    cmp #1
    bne @snare
    lda #%00010011          ; short, quiet, high
    sta $400C
    lda #$02
    sta $400E
    lda #$00
    sta $400F
    rts
@snare:
    lda #%00010110
    sta $400C
    lda #$07
    sta $400E
    lda #$00
    sta $400F
@noise_done:
    rts

.segment "RODATA"

palette:
    .byte $21,$30,$31,$01, $21,$0C,$1C,$30, $21,$1A,$2A,$09, $21,$17,$27,$07
    .byte $21,$16,$30,$17, $21,$27,$28,$30, $21,$14,$24,$30, $21,$01,$01,$01

; NTSC periods of MIDI notes 33 (A1) to 96 (C7); note n of a stream is MIDI n + 32.
period_lo:
    .byte $F1,$7F,$13,$AD,$4D,$F3,$9D,$4C,$00,$B8,$74,$34,$F8,$BF,$89,$56
    .byte $26,$F9,$CE,$A6,$80,$5C,$3A,$1A,$FB,$DF,$C4,$AB,$93,$7C,$67,$52
    .byte $3F,$2D,$1C,$0C,$FD,$EF,$E1,$D5,$C9,$BD,$B3,$A9,$9F,$96,$8E,$86
    .byte $7E,$77,$70,$6A,$64,$5E,$59,$54,$4F,$4B,$46,$42,$3F,$3B,$38,$34
period_hi:
    .byte $07,$07,$07,$06,$06,$05,$05,$05,$05,$04,$04,$04,$03,$03,$03,$03
    .byte $03,$02,$02,$02,$02,$02,$02,$02,$01,$01,$01,$01,$01,$01,$01,$01
    .byte $01,$01,$01,$01,$00,$00,$00,$00,$00,$00,$00,$00,$00,$00,$00,$00
    .byte $00,$00,$00,$00,$00,$00,$00,$00,$00,$00,$00,$00,$00,$00,$00,$00

song_starts:
    .word song_melody, song_bass, song_drums

; Note names as stream values (MIDI - 32).
G4 = 67 - 32
A4 = 69 - 32
B4 = 71 - 32
C5 = 72 - 32
D5 = 74 - 32
E5 = 76 - 32
F5 = 77 - 32
G5 = 79 - 32
A5 = 81 - 32
B5 = 83 - 32
C6 = 84 - 32
D6 = 86 - 32
E6 = 88 - 32
; The triangle sounds an octave below the pulse for the same period, so the
; bass is written an octave up.
C3 = 60 - 32
D3 = 62 - 32
E3 = 64 - 32
F2 = 53 - 32
G2 = 55 - 32
A2 = 57 - 32
HAT = 1
SNARE = 2

song_melody:
    .byte E5,16, G5,16, C6,16, G5,16, A5,16, G5,16, E5,32
    .byte F5,16, E5,16, D5,16, C5,16, D5,32, G4,32
    .byte E5,16, G5,16, C6,16, D6,16, E6,16, D6,16, C6,32
    .byte A5,16, C6,16, B5,16, G5,16, C6,64
    .byte 0,64
    .byte $FF

song_bass:
    .byte C3,32, G2,32, C3,32, G2,32
    .byte F2,32, C3,32, G2,32, D3,32
    .byte C3,32, E3,32, A2,32, E3,32
    .byte F2,32, G2,32, C3,64
    .byte 0,64
    .byte $FF

song_drums:
    .repeat 4
    .byte HAT,16, HAT,16, SNARE,16, HAT,16, HAT,16, HAT,16, SNARE,16, HAT,16
    .endrepeat
    .byte 0,64
    .byte $FF

.include "art.inc"

.segment "VECTORS"
    .word nmi, reset, irq
