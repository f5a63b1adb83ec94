// The state of one layer that its stored forms carry beside the elements:
// the attribute tables, the option values, display records, render-set
// names, scale range, background image, order and multi-user block, as the
// file readers and writers (and the copies that take a layer's settings)
// reach them, without the setters' side effects; with the document's
// title, path, lock flags and change serial. StoredSettings of a const
// layer only reads.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "layer/KvtLayer.h"

template <class Layer>
struct BasicLayerStoredSettings {
  template <class T>
  using Ref = std::conditional_t<std::is_const_v<Layer>, const T&, T&>;

  explicit BasicLayerStoredSettings(Layer& layer)
      : PolFillLevel(layer.PolFillLevel),
        NoTextAlign(layer.NoTextAlign),
        TextInScreen(layer.TextInScreen),
        NoAttrInq(layer.NoAttrInq),
        NoQDisp(layer.NoQDisp),
        NoQDispBk(layer.NoQDispBk),
        layerFlag(layer.m_nLayerFlag),
        layerDisp(layer.m_LayerDisp),
        renderNames(layer.m_strRender),
        scaleDispControl(layer.m_ScaleDispControl),
        bkImage(layer.m_BkImage),
        bkImageObject(layer.m_pBkImage),
        order(layer.m_nOrder),
        packOnLoad(layer.m_bPackOnLoad),
        multiUser(layer.m_MultiUser),
        title(layer.m_strTitle),
        pathName(layer.m_strPathName),
        lockFlags(layer.m_nLockFlags),
        changeSerial(layer.m_nChangeSerial),
        m_layer(layer) {}

  // The attribute tables (of a layer that may change: made with the store on first use).
  Ref<LayerDbTables> DbTables() const { return m_layer.Store().tables; }
  // The tables with their maker, made with the store if need be (a writer
  // of a const layer that makes a table image nobody asked for).
  LayerDbTables& MadeDbTables() const { return m_layer.MadeStore().tables; }
  Ref<int> PolFillLevel;
  Ref<int> NoTextAlign;
  Ref<int> TextInScreen;
  Ref<int> NoAttrInq;
  Ref<int> NoQDisp;
  Ref<int> NoQDispBk;
  Ref<int> layerFlag;
  Ref<LayerDispRecords> layerDisp;
  // By table index.
  Ref<LayerRenderNames> renderNames;
  Ref<ScaleDispControl> scaleDispControl;
  // The record and the stored image of an embedded picture.
  Ref<LayerBkImageSlot> bkImage;
  Ref<std::unique_ptr<LayerBkImageObject>> bkImageObject;
  Ref<int> order;
  Ref<int> packOnLoad;
  Ref<LayerMultiUser> multiUser;
  // The document's stored title, path and lock flags as read, and the
  // change serial a copy carries over.
  Ref<std::u16string> title;
  Ref<std::u16string> pathName;
  Ref<int> lockFlags;
  Ref<int64_t> changeSerial;

private:
  Layer& m_layer;
};

using LayerStoredSettings = BasicLayerStoredSettings<KvtLayer>;
using ConstLayerStoredSettings = BasicLayerStoredSettings<const KvtLayer>;

inline LayerStoredSettings StoredSettings(KvtLayer& layer) { return LayerStoredSettings(layer); }
inline ConstLayerStoredSettings StoredSettings(const KvtLayer& layer) { return ConstLayerStoredSettings(layer); }
