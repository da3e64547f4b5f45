#pragma once
// Every board the factory can make: one line per iNES mapper number, in number order.
// To add a board: write its class in its family's file pair (mappers/README.md names the
// file for each number), add its LUMIVEX_BOARD line below, and include the family's header
// here if it is new. The factory, cart_mapper_supported, supported_mapper_numbers() and the
// tests over every board all follow this list.
#include "mappers/bandai.h"
#include "mappers/cpu_cycle_irq.h"
#include "mappers/konami_vrc1_vrc3_vrc7.h"
#include "mappers/konami_vrc2_vrc4.h"
#include "mappers/konami_vrc6.h"
#include "mappers/latch_4016_7fff.h"
#include "mappers/line_timed_irq.h"
#include "mappers/mapper_083.h"
#include "mappers/mapper_090.h"
#include "mappers/mmc1.h"
#include "mappers/mmc2_mmc4.h"
#include "mappers/mmc3.h"
#include "mappers/mmc3_command_data.h"
#include "mappers/mmc3_multicart.h"
#include "mappers/mmc3_register_file.h"
#include "mappers/mmc5.h"
#include "mappers/multicart_address_latch.h"
#include "mappers/multicart_latch.h"
#include "mappers/multicart_latched_state.h"
#include "mappers/namco163.h"
#include "mappers/register_file.h"
#include "mappers/scanline_counter_irq.h"
#include "mappers/single_latch.h"
#include "mappers/sunsoft_fme7.h"

// LUMIVEX_BOARD(mapper number, class). A number served by another number's class names
// that class: 184 gets the line LUMIVEX_BOARD(184, cart_mapper_122).
#define LUMIVEX_BOARD_LIST(LUMIVEX_BOARD) \
    LUMIVEX_BOARD(0, cart_mapper_000)   \
    LUMIVEX_BOARD(1, cart_mapper_001)   \
    LUMIVEX_BOARD(2, cart_mapper_002)   \
    LUMIVEX_BOARD(3, cart_mapper_003)   \
    LUMIVEX_BOARD(4, cart_mapper_004)   \
    LUMIVEX_BOARD(5, cart_mapper_005)   \
    LUMIVEX_BOARD(7, cart_mapper_007)   \
    LUMIVEX_BOARD(8, cart_mapper_008)   \
    LUMIVEX_BOARD(9, cart_mapper_009)   \
    LUMIVEX_BOARD(10, cart_mapper_010)  \
    LUMIVEX_BOARD(11, cart_mapper_011)  \
    LUMIVEX_BOARD(15, cart_mapper_015)  \
    LUMIVEX_BOARD(16, cart_mapper_016)  \
    LUMIVEX_BOARD(17, cart_mapper_017)  \
    LUMIVEX_BOARD(18, cart_mapper_018)  \
    LUMIVEX_BOARD(19, cart_mapper_019)  \
    LUMIVEX_BOARD(21, cart_mapper_021)  \
    LUMIVEX_BOARD(22, cart_mapper_022)  \
    LUMIVEX_BOARD(23, cart_mapper_023)  \
    LUMIVEX_BOARD(24, cart_mapper_024)  \
    LUMIVEX_BOARD(25, cart_mapper_025)  \
    LUMIVEX_BOARD(26, cart_mapper_026)  \
    LUMIVEX_BOARD(32, cart_mapper_032)  \
    LUMIVEX_BOARD(33, cart_mapper_033)  \
    LUMIVEX_BOARD(34, cart_mapper_034)  \
    LUMIVEX_BOARD(40, cart_mapper_040)  \
    LUMIVEX_BOARD(41, cart_mapper_041)  \
    LUMIVEX_BOARD(42, cart_mapper_042)  \
    LUMIVEX_BOARD(43, cart_mapper_043)  \
    LUMIVEX_BOARD(44, cart_mapper_044)  \
    LUMIVEX_BOARD(45, cart_mapper_045)  \
    LUMIVEX_BOARD(46, cart_mapper_046)  \
    LUMIVEX_BOARD(47, cart_mapper_047)  \
    LUMIVEX_BOARD(48, cart_mapper_048)  \
    LUMIVEX_BOARD(49, cart_mapper_049)  \
    LUMIVEX_BOARD(50, cart_mapper_050)  \
    LUMIVEX_BOARD(51, cart_mapper_051)  \
    LUMIVEX_BOARD(52, cart_mapper_052)  \
    LUMIVEX_BOARD(57, cart_mapper_057)  \
    LUMIVEX_BOARD(58, cart_mapper_058)  \
    LUMIVEX_BOARD(60, cart_mapper_060)  \
    LUMIVEX_BOARD(64, cart_mapper_064)  \
    LUMIVEX_BOARD(65, cart_mapper_065)  \
    LUMIVEX_BOARD(66, cart_mapper_066)  \
    LUMIVEX_BOARD(67, cart_mapper_067)  \
    LUMIVEX_BOARD(68, cart_mapper_068)  \
    LUMIVEX_BOARD(69, cart_mapper_069)  \
    LUMIVEX_BOARD(70, cart_mapper_070)  \
    LUMIVEX_BOARD(71, cart_mapper_071)  \
    LUMIVEX_BOARD(72, cart_mapper_072)  \
    LUMIVEX_BOARD(73, cart_mapper_073)  \
    LUMIVEX_BOARD(75, cart_mapper_075)  \
    LUMIVEX_BOARD(76, cart_mapper_076)  \
    LUMIVEX_BOARD(77, cart_mapper_077)  \
    LUMIVEX_BOARD(78, cart_mapper_078)  \
    LUMIVEX_BOARD(79, cart_mapper_079)  \
    LUMIVEX_BOARD(80, cart_mapper_080)  \
    LUMIVEX_BOARD(82, cart_mapper_082)  \
    LUMIVEX_BOARD(83, cart_mapper_083)  \
    LUMIVEX_BOARD(85, cart_mapper_085)  \
    LUMIVEX_BOARD(86, cart_mapper_086)  \
    LUMIVEX_BOARD(87, cart_mapper_087)  \
    LUMIVEX_BOARD(88, cart_mapper_088)  \
    LUMIVEX_BOARD(89, cart_mapper_089)  \
    LUMIVEX_BOARD(90, cart_mapper_090)  \
    LUMIVEX_BOARD(91, cart_mapper_091)  \
    LUMIVEX_BOARD(92, cart_mapper_092)  \
    LUMIVEX_BOARD(93, cart_mapper_093)  \
    LUMIVEX_BOARD(94, cart_mapper_094)  \
    LUMIVEX_BOARD(95, cart_mapper_095)  \
    LUMIVEX_BOARD(97, cart_mapper_097)  \
    LUMIVEX_BOARD(99, cart_mapper_099)  \
    LUMIVEX_BOARD(100, cart_mapper_100) \
    LUMIVEX_BOARD(101, cart_mapper_101) \
    LUMIVEX_BOARD(105, cart_mapper_105) \
    LUMIVEX_BOARD(112, cart_mapper_112) \
    LUMIVEX_BOARD(113, cart_mapper_113) \
    LUMIVEX_BOARD(117, cart_mapper_117) \
    LUMIVEX_BOARD(118, cart_mapper_118) \
    LUMIVEX_BOARD(119, cart_mapper_119) \
    LUMIVEX_BOARD(122, cart_mapper_122) \
    LUMIVEX_BOARD(151, cart_mapper_151) \
    LUMIVEX_BOARD(160, cart_mapper_160) \
    LUMIVEX_BOARD(180, cart_mapper_180) \
    LUMIVEX_BOARD(181, cart_mapper_181) \
    LUMIVEX_BOARD(182, cart_mapper_182) \
    LUMIVEX_BOARD(183, cart_mapper_183) \
    LUMIVEX_BOARD(184, cart_mapper_122) \
    LUMIVEX_BOARD(185, cart_mapper_185) \
    LUMIVEX_BOARD(187, cart_mapper_187) \
    LUMIVEX_BOARD(188, cart_mapper_188) \
    LUMIVEX_BOARD(189, cart_mapper_189) \
    LUMIVEX_BOARD(225, cart_mapper_225) \
    LUMIVEX_BOARD(226, cart_mapper_226) \
    LUMIVEX_BOARD(227, cart_mapper_227) \
    LUMIVEX_BOARD(228, cart_mapper_228) \
    LUMIVEX_BOARD(229, cart_mapper_229) \
    LUMIVEX_BOARD(230, cart_mapper_230) \
    LUMIVEX_BOARD(231, cart_mapper_231) \
    LUMIVEX_BOARD(232, cart_mapper_232) \
    LUMIVEX_BOARD(233, cart_mapper_233) \
    LUMIVEX_BOARD(234, cart_mapper_234) \
    LUMIVEX_BOARD(235, cart_mapper_235) \
    LUMIVEX_BOARD(236, cart_mapper_236) \
    LUMIVEX_BOARD(237, cart_mapper_237) \
    LUMIVEX_BOARD(240, cart_mapper_240) \
    LUMIVEX_BOARD(242, cart_mapper_242) \
    LUMIVEX_BOARD(243, cart_mapper_243) \
    LUMIVEX_BOARD(245, cart_mapper_245) \
    LUMIVEX_BOARD(246, cart_mapper_246) \
    LUMIVEX_BOARD(248, cart_mapper_248) \
    LUMIVEX_BOARD(255, cart_mapper_255)
