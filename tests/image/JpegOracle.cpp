/*
 * Drives libjpeg to make JPEG streams from synthetic samples and to take streams apart again into
 * samples, tables or coefficients, so that tests have an independent result to compare with. The
 * reading functions share one wrapper that sets up a decoder, reads the header, runs a callback
 * and tears the decoder down. Errors in libjpeg jump back to the function that set up the codec,
 * which then reports failure by an empty vector or false. Nothing is kept between calls, so the
 * same input gives the same output.
 */
#include "JpegOracle.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <random>

namespace jpegtest {
namespace {

// The libjpeg manager must stay the first member: the library only holds a pointer to it, and
// OnError casts that pointer back to the whole struct to reach the jump buffer.
struct Err {
  jpeg_error_mgr mgr;
  jmp_buf jump;
};
// libjpeg does not expect error_exit to return, and its default one ends the process. Jumping out
// instead lets a test see a refused stream as an ordinary result.
void OnError(j_common_ptr c) { longjmp(reinterpret_cast<Err*>(c->err)->jump, 1); }
// Swallows warnings and trace messages. A stream that libjpeg only warns about therefore still
// counts as decoded.
void Quiet(j_common_ptr, int) {}

}  // namespace

// The raw generator output is used without a library distribution, so a seed gives the same
// samples with every standard library.
std::vector<uint8_t> Pattern(int w, int h, int channels, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * channels);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < channels; ++c) {
        // Each channel gets its own slopes, so mixed-up channels show. For channel 0 the sum can
        // reach 39 + 89 + 60, then 70 for a raised tile and 24 of noise, 282 in all; the mask
        // below wraps that to 26, which adds hard edges.
        int v = (x * (40 + 30 * c)) / (w ? w : 1) + (y * (90 - 20 * c)) / (h ? h : 1) + 60;
        if (((x / 5) + (y / 7) + c) % 3 == 0) v += 70;
        v += static_cast<int>(rng() % 25);
        out[(static_cast<size_t>(y) * w + x) * channels + c] = static_cast<uint8_t>(v & 255);
      }
  return out;
}

std::vector<uint8_t> Encode(const std::vector<uint8_t>& samples, int w, int h, const EncodeOptions& o) {
  jpeg_compress_struct c;
  Err err;
  c.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = OnError;
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&c);
    free(buf);
    return {};
  }
  jpeg_create_compress(&c);
  jpeg_mem_dest(&c, &buf, &size);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  switch (o.space) {
    case Space::Grey: c.input_components = 1; c.in_color_space = JCS_GRAYSCALE; break;
    case Space::YCbCr: case Space::Rgb: c.input_components = 3; c.in_color_space = JCS_RGB; break;
    case Space::Cmyk: case Space::Ycck: c.input_components = 4; c.in_color_space = JCS_CMYK; break;
  }
  // Reads in_color_space, so that must be set first, and resets the other parameters, so every
  // setting below must follow it. By default RGB input is stored as YCbCr and CMYK input as CMYK;
  // the Rgb and Ycck cases need the explicit calls that follow.
  jpeg_set_defaults(&c);
  if (o.space == Space::Rgb) jpeg_set_colorspace(&c, JCS_RGB);
  if (o.space == Space::Ycck) jpeg_set_colorspace(&c, JCS_YCCK);
  // Set after jpeg_set_colorspace, which chooses the marker flag and the sampling factors anew.
  if (o.space == Space::Rgb || o.space == Space::Cmyk || o.space == Space::Ycck) c.write_Adobe_marker = o.adobe;
  // FALSE leaves table entries free to pass 255 at low qualities, instead of clamping them to the
  // baseline range.
  jpeg_set_quality(&c, o.quality, FALSE);
  c.dct_method = JDCT_ISLOW;
  c.comp_info[0].h_samp_factor = o.h;
  c.comp_info[0].v_samp_factor = o.v;
  // Only the first component takes the requested sampling. With 2 x 2 there and 1 x 1 here, the
  // others are stored at half width and half height.
  for (int i = 1; i < c.num_components; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
  // K is kept at the same resolution as Y; only the two chroma components are reduced.
  if (o.space == Space::Ycck) c.comp_info[3].h_samp_factor = c.comp_info[3].v_samp_factor = o.h;
  c.restart_interval = static_cast<unsigned>(o.restart);
  c.optimize_coding = o.optimize;
  c.density_unit = static_cast<UINT8>(o.densityUnit);
  c.X_density = static_cast<UINT16>(o.densityX);
  c.Y_density = static_cast<UINT16>(o.densityY);
  // The compressor keeps a pointer to this array, so it is declared outside the block that fills
  // it and lives until compression has finished.
  std::vector<jpeg_scan_info> scans;
  if (o.progressive) jpeg_simple_progression(&c);
  // Comes after the progressive script and replaces it, so a caller who sets both options gets
  // sequential scans. Each scan carries coefficients 0 to 63 of one component.
  if (o.separateScans) {
    for (int i = 0; i < c.num_components; ++i) {
      jpeg_scan_info s{};
      s.comps_in_scan = 1;
      s.component_index[0] = i;
      s.Ss = 0;
      s.Se = 63;
      scans.push_back(s);
    }
    c.scan_info = scans.data();
    c.num_scans = static_cast<int>(scans.size());
  }
  jpeg_start_compress(&c, TRUE);
  const int ch = c.input_components;
  // jpeg_write_scanlines advances next_scanline itself. The samples must hold w * h * ch bytes,
  // with no padding between rows.
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(samples.data() + static_cast<size_t>(c.next_scanline) * w * ch);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  // The memory destination allocates the buffer and leaves it to the caller; its final address and
  // size are known only after jpeg_finish_compress.
  std::vector<uint8_t> out(buf, buf + size);
  free(buf);
  return out;
}

namespace {
// The body runs with the header read but decompression not started, the one point where output
// settings can still be changed. It must not keep pointers into the decoder, which is destroyed
// right after it.
template <class Body>
bool WithDecoder(const std::vector<uint8_t>& jpg, Body body) {
  jpeg_decompress_struct d;
  Err err;
  d.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = OnError;
  err.mgr.emit_message = Quiet;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&d);
    return false;
  }
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, jpg.data(), static_cast<unsigned long>(jpg.size()));
  jpeg_read_header(&d, TRUE);
  body(d);
  jpeg_destroy_decompress(&d);
  return true;
}

void ReadAll(jpeg_decompress_struct& d, std::vector<uint8_t>* out) {
  // The output width, height and component count are final only after this call, so the buffer is
  // sized below it.
  jpeg_start_decompress(&d);
  const size_t stride = static_cast<size_t>(d.output_width) * d.output_components;
  out->assign(stride * d.output_height, 0);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = out->data() + d.output_scanline * stride;
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
}
}  // namespace

bool DecodeRaw(const std::vector<uint8_t>& jpg, int* w, int* h, int* comps, std::vector<uint8_t>* out) {
  return WithDecoder(jpg, [&](jpeg_decompress_struct& d) {
    // Asking for the stored colour space as output turns colour conversion off.
    d.out_color_space = d.jpeg_color_space;
    d.do_fancy_upsampling = FALSE;
    // Smoothing would invent detail for progressive streams whose coefficients are incomplete.
    d.do_block_smoothing = FALSE;
    d.dct_method = JDCT_ISLOW;
    *w = static_cast<int>(d.image_width);
    *h = static_cast<int>(d.image_height);
    *comps = d.num_components;
    ReadAll(d, out);
  });
}

bool DecodeRgb(const std::vector<uint8_t>& jpg, std::vector<uint8_t>* out) {
  return WithDecoder(jpg, [&](jpeg_decompress_struct& d) {
    d.out_color_space = JCS_RGB;
    d.do_fancy_upsampling = FALSE;
    d.dct_method = JDCT_ISLOW;
    ReadAll(d, out);
  });
}

bool ReadQuantTables(const std::vector<uint8_t>& jpg, std::vector<std::vector<uint16_t>>* tables) {
  return WithDecoder(jpg, [&](jpeg_decompress_struct& d) {
    tables->clear();
    // Stops at the first empty slot, so an index in the result is also the table number in the
    // stream.
    for (int t = 0; t < NUM_QUANT_TBLS && d.quant_tbl_ptrs[t]; ++t)
      tables->emplace_back(d.quant_tbl_ptrs[t]->quantval, d.quant_tbl_ptrs[t]->quantval + 64);
  });
}

// Builds a compressor just to have its tables computed; nothing is encoded. Only slots 0 and 1 are
// filled, so which must be one of these.
std::vector<uint16_t> QualityTable(int quality, int which) {
  jpeg_compress_struct c;
  jpeg_error_mgr e;
  c.err = jpeg_std_error(&e);
  jpeg_create_compress(&c);
  c.in_color_space = JCS_RGB;
  c.input_components = 3;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, FALSE);
  std::vector<uint16_t> t(c.quant_tbl_ptrs[which]->quantval, c.quant_tbl_ptrs[which]->quantval + 64);
  jpeg_destroy_compress(&c);
  return t;
}

bool ReadCoefficients(const std::vector<uint8_t>& jpg, std::vector<std::vector<int16_t>>* comps,
                      std::vector<int>* blocksWide, std::vector<int>* blocksHigh) {
  return WithDecoder(jpg, [&](jpeg_decompress_struct& d) {
    // Entropy-decodes the whole stream without any inverse transform. The arrays belong to the
    // decoder and have to be copied out before it finishes.
    jvirt_barray_ptr* arrays = jpeg_read_coefficients(&d);
    comps->clear();
    blocksWide->clear();
    blocksHigh->clear();
    for (int ci = 0; ci < d.num_components; ++ci) {
      const jpeg_component_info& k = d.comp_info[ci];
      std::vector<int16_t> all;
      for (JDIMENSION by = 0; by < k.height_in_blocks; ++by) {
        // Fetches one block row for reading only; the row pointer holds just until the next
        // access. The block counts leave out padding blocks that merely fill up an MCU.
        JBLOCKARRAY row = (*d.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&d), arrays[ci], by, 1, FALSE);
        for (JDIMENSION bx = 0; bx < k.width_in_blocks; ++bx) all.insert(all.end(), row[0][bx], row[0][bx] + 64);
      }
      comps->push_back(std::move(all));
      blocksWide->push_back(static_cast<int>(k.width_in_blocks));
      blocksHigh->push_back(static_cast<int>(k.height_in_blocks));
    }
    jpeg_finish_decompress(&d);
  });
}

}  // namespace jpegtest
