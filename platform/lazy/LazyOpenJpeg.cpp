// OpenJPEG's decoder functions that the JPEG 2000 regions call, opened on
// first use.
#include <openjpeg.h>

#include "platform/lazy/LazyLibrary.h"

// Creating functions fail with null and the steps after them with OPJ_FALSE, so a decode without
// the library already stops at opj_create_decompress or at the file stream. The void functions
// then do nothing: opj_set_default_decoder_parameters leaves the caller's structure as it was, and
// the destroy functions have nothing of the library's to release. opj_read_header does not write
// its image pointer on failure, so the caller has to set it to null beforehand if it tests or
// destroys it later. Message callbacks and their user pointer go to the library unchanged, so both
// must stay valid as long as the codec may report.
KVT_LAZY_FORWARD(LazyOpenJpeg(), nullptr, opj_codec_t*, opj_create_decompress, (OPJ_CODEC_FORMAT a0), (a0))
KVT_LAZY_FORWARD(LazyOpenJpeg(), OPJ_FALSE, OPJ_BOOL, opj_decode, (opj_codec_t * a0, opj_stream_t* a1, opj_image_t* a2),
                 (a0, a1, a2))
KVT_LAZY_FORWARD(LazyOpenJpeg(), , void, opj_destroy_codec, (opj_codec_t * a0), (a0))
KVT_LAZY_FORWARD(LazyOpenJpeg(), , void, opj_destroy_cstr_info, (opj_codestream_info_v2_t * *a0), (a0))
KVT_LAZY_FORWARD(LazyOpenJpeg(), OPJ_FALSE, OPJ_BOOL, opj_end_decompress, (opj_codec_t * a0, opj_stream_t* a1),
                 (a0, a1))
KVT_LAZY_FORWARD(LazyOpenJpeg(), nullptr, opj_codestream_info_v2_t*, opj_get_cstr_info, (opj_codec_t * a0), (a0))
KVT_LAZY_FORWARD(LazyOpenJpeg(), , void, opj_image_destroy, (opj_image_t * a0), (a0))
KVT_LAZY_FORWARD(LazyOpenJpeg(), OPJ_FALSE, OPJ_BOOL, opj_read_header,
                 (opj_stream_t * a0, opj_codec_t* a1, opj_image_t** a2), (a0, a1, a2))
KVT_LAZY_FORWARD(LazyOpenJpeg(), OPJ_FALSE, OPJ_BOOL, opj_set_decode_area,
                 (opj_codec_t * a0, opj_image_t* a1, OPJ_INT32 a2, OPJ_INT32 a3, OPJ_INT32 a4, OPJ_INT32 a5),
                 (a0, a1, a2, a3, a4, a5))
KVT_LAZY_FORWARD(LazyOpenJpeg(), OPJ_FALSE, OPJ_BOOL, opj_set_decoded_resolution_factor,
                 (opj_codec_t * a0, OPJ_UINT32 a1), (a0, a1))
KVT_LAZY_FORWARD(LazyOpenJpeg(), , void, opj_set_default_decoder_parameters, (opj_dparameters_t * a0), (a0))
KVT_LAZY_FORWARD(LazyOpenJpeg(), OPJ_FALSE, OPJ_BOOL, opj_set_error_handler,
                 (opj_codec_t * a0, opj_msg_callback a1, void* a2), (a0, a1, a2))
KVT_LAZY_FORWARD(LazyOpenJpeg(), OPJ_FALSE, OPJ_BOOL, opj_set_info_handler,
                 (opj_codec_t * a0, opj_msg_callback a1, void* a2), (a0, a1, a2))
KVT_LAZY_FORWARD(LazyOpenJpeg(), OPJ_FALSE, OPJ_BOOL, opj_set_warning_handler,
                 (opj_codec_t * a0, opj_msg_callback a1, void* a2), (a0, a1, a2))
KVT_LAZY_FORWARD(LazyOpenJpeg(), OPJ_FALSE, OPJ_BOOL, opj_setup_decoder, (opj_codec_t * a0, opj_dparameters_t* a1),
                 (a0, a1))
KVT_LAZY_FORWARD(LazyOpenJpeg(), nullptr, opj_stream_t*, opj_stream_create_default_file_stream,
                 (const char* a0, OPJ_BOOL a1), (a0, a1))
KVT_LAZY_FORWARD(LazyOpenJpeg(), , void, opj_stream_destroy, (opj_stream_t * a0), (a0))
