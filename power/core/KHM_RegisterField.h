/* A field of a register by its place: the lowest bit and the number of
   bits. The helpers work on a word read and give the word to write, so the
   caller keeps its own order of reads and writes. Plain C. */
#ifndef VELMORAN_POWER_CORE_KHM_REGISTERFIELD_H
#define VELMORAN_POWER_CORE_KHM_REGISTERFIELD_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct KHM_RegisterField {
  uint32_t shift;
  uint32_t width;
} KHM_RegisterField;

static inline uint32_t KHM_FieldMask(KHM_RegisterField field) {
  const uint32_t bits = field.width >= 32 ? 0xFFFFFFFFu : (1u << field.width) - 1u;
  return bits << field.shift;
}

/* The word with the field set to value (cut to the field's width). */
static inline uint32_t KHM_FieldPut(uint32_t word, KHM_RegisterField field, uint32_t value) {
  return (word & ~KHM_FieldMask(field)) | ((value << field.shift) & KHM_FieldMask(field));
}

/* The field's value, shifted down. */
static inline uint32_t KHM_FieldGet(uint32_t word, KHM_RegisterField field) {
  return (word & KHM_FieldMask(field)) >> field.shift;
}

#ifdef __cplusplus
}
#endif

#endif
