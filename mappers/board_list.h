#pragma once
// Every board the factory can make: one line per iNES mapper number, in number order.
// To add a board: write its class in its family's file pair (mappers/README.md names the
// file for each number), add its LUMIVEX_BOARD line below, and include the family's header
// here if it is new. The factory, cart_mapper_supported, supported_mapper_numbers() and the
// tests over every board all follow this list.
#include "mappers/cpu_cycle_irq.h"
#include "mappers/latch_4016_7fff.h"
#include "mappers/mmc1.h"
#include "mappers/mmc2_mmc4.h"
#include "mappers/mmc3.h"
#include "mappers/mmc5.h"
#include "mappers/multicart_latch.h"
#include "mappers/register_file.h"
#include "mappers/scanline_counter_irq.h"
#include "mappers/single_latch.h"

// LUMIVEX_BOARD(mapper number, class). A number served by another number's class names
// that class: 184 gets the line LUMIVEX_BOARD(184, cart_mapper_122).
#define LUMIVEX_BOARD_LIST(LUMIVEX_BOARD) \
    LUMIVEX_BOARD(0, cart_mapper_000)     \
    LUMIVEX_BOARD(1, cart_mapper_001)     \
    LUMIVEX_BOARD(2, cart_mapper_002)     \
    LUMIVEX_BOARD(3, cart_mapper_003)     \
    LUMIVEX_BOARD(4, cart_mapper_004)     \
    LUMIVEX_BOARD(5, cart_mapper_005)     \
    LUMIVEX_BOARD(7, cart_mapper_007)     \
    LUMIVEX_BOARD(8, cart_mapper_008)     \
    LUMIVEX_BOARD(9, cart_mapper_009)     \
    LUMIVEX_BOARD(10, cart_mapper_010)    \
    LUMIVEX_BOARD(11, cart_mapper_011)    \
    LUMIVEX_BOARD(15, cart_mapper_015)    \
    LUMIVEX_BOARD(17, cart_mapper_017)    \
    LUMIVEX_BOARD(18, cart_mapper_018)    \
    LUMIVEX_BOARD(32, cart_mapper_032)    \
    LUMIVEX_BOARD(33, cart_mapper_033)    \
    LUMIVEX_BOARD(34, cart_mapper_034)    \
    LUMIVEX_BOARD(41, cart_mapper_041)    \
    LUMIVEX_BOARD(43, cart_mapper_043)    \
    LUMIVEX_BOARD(46, cart_mapper_046)    \
    LUMIVEX_BOARD(48, cart_mapper_048)    \
    LUMIVEX_BOARD(51, cart_mapper_051)    \
    LUMIVEX_BOARD(57, cart_mapper_057)    \
    LUMIVEX_BOARD(58, cart_mapper_058)    \
    LUMIVEX_BOARD(60, cart_mapper_060)    \
    LUMIVEX_BOARD(64, cart_mapper_064)    \
    LUMIVEX_BOARD(65, cart_mapper_065)    \
    LUMIVEX_BOARD(66, cart_mapper_066)    \
    LUMIVEX_BOARD(67, cart_mapper_067)    \
    LUMIVEX_BOARD(68, cart_mapper_068)    \
    LUMIVEX_BOARD(70, cart_mapper_070)    \
    LUMIVEX_BOARD(71, cart_mapper_071)    \
    LUMIVEX_BOARD(72, cart_mapper_072)    \
    LUMIVEX_BOARD(77, cart_mapper_077)    \
    LUMIVEX_BOARD(78, cart_mapper_078)    \
    LUMIVEX_BOARD(79, cart_mapper_079)    \
    LUMIVEX_BOARD(80, cart_mapper_080)    \
    LUMIVEX_BOARD(82, cart_mapper_082)    \
    LUMIVEX_BOARD(86, cart_mapper_086)    \
    LUMIVEX_BOARD(87, cart_mapper_087)    \
    LUMIVEX_BOARD(89, cart_mapper_089)    \
    LUMIVEX_BOARD(91, cart_mapper_091)    \
    LUMIVEX_BOARD(92, cart_mapper_092)    \
    LUMIVEX_BOARD(93, cart_mapper_093)    \
    LUMIVEX_BOARD(94, cart_mapper_094)    \
    LUMIVEX_BOARD(97, cart_mapper_097)    \
    LUMIVEX_BOARD(99, cart_mapper_099)    \
    LUMIVEX_BOARD(101, cart_mapper_101)   \
    LUMIVEX_BOARD(105, cart_mapper_105)   \
    LUMIVEX_BOARD(113, cart_mapper_113)   \
    LUMIVEX_BOARD(122, cart_mapper_122)   \
    LUMIVEX_BOARD(180, cart_mapper_180)   \
    LUMIVEX_BOARD(181, cart_mapper_181)   \
    LUMIVEX_BOARD(183, cart_mapper_183)   \
    LUMIVEX_BOARD(184, cart_mapper_122)   \
    LUMIVEX_BOARD(185, cart_mapper_185)   \
    LUMIVEX_BOARD(188, cart_mapper_188)   \
    LUMIVEX_BOARD(240, cart_mapper_240)   \
    LUMIVEX_BOARD(242, cart_mapper_242)   \
    LUMIVEX_BOARD(243, cart_mapper_243)   \
    LUMIVEX_BOARD(246, cart_mapper_246)
