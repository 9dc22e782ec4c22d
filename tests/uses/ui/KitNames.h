// Test support: the names of the kit's colour and picture elements in "_kv.resources".
#pragma once

namespace lmrtest {

// The 113 colour elements of "_kv.resources", as the kit's controls name them.
inline const char16_t* const KitColorNames[] = {
    u"kv.empty.clr", u"kv.scrollbar.thumb.fill.clr", u"kv.preseditor.clr", u"kv.white.clr", u"kv.red.clr",
    u"kv.edit.stroke.clr", u"kv.border.bl.clr", u"kv.border.tl.clr", u"kv.group.outer.clr", u"kv.group.inner.clr",
    u"kv.border.clr", u"kv.bevel.leading.clr", u"kv.bevel.trailing.clr", u"kv.button.group.fill.clr",
    u"kv.button.noselect.fill.clr", u"kv.button.fill.clr", u"kv.button.expand.text.clr",
    u"kv.button.noselect.text.clr", u"kv.button.text.clr", u"kv.button.expand.stroke.clr",
    u"kv.button.mini.stroke.clr", u"kv.button.bk.clr", u"kv.button.group.fill.clr.alt", u"kv.button.group.stroke.clr",
    u"kv.button.noselect.stroke.clr", u"kv.button.stroke.clr", u"kv.highlightbutton.white.fill.clr",
    u"kv.highlightbutton.fill.clr", u"kv.highlightbutton.white.text.clr", u"kv.highlightbutton.text.clr",
    u"kv.button.expand.fill.clr", u"kv.button.mini.fill.clr", u"kv.button.menu.ns.text.clr",
    u"kv.button.menu.ns.fill.clr", u"kv.button.menu.ns.stroke.clr", u"kv.button.sel.popup.sel.text.clr",
    u"kv.button.sel.popup.text.clr", u"kv.button.sel.popup.sel.fill.clr", u"kv.button.sel.popup.fill.clr",
    u"kv.highlight.hot.clr", u"kv.highlight.text.clr", u"kv.highlight.text.inactive.clr",
    u"kv.highlight.inactive.hot.clr", u"kv.highlight.inactive.clr", u"kv.highlight.clr", u"kv.highlight.2.clr",
    u"kv.highlight.2.hot.clr", u"kv.highlight.2.text.clr", u"kv.window.border.clr", u"kv.window.bk0.clr",
    u"kv.window.bk1.clr", u"kv.window.bk2.clr", u"kv.window.bk3.clr", u"kv.window.text.hyperlink.semibold.clr",
    u"kv.window.text.hyperlink.clr", u"kv.window.text.semibold.clr", u"kv.window.text.clr", u"kv.window.caret.clr",
    u"kv.splitterbar.clr", u"kv.hsplitterbarclosed.clr", u"kv.vsplitterbarclosed.clr", u"kv.toolbar.clr",
    u"kv.toolbutton.fill.clr", u"kv.toolbutton.stroke.clr", u"kv.toolbutton.text.clr", u"kv.toolbar.mini.fill.clr",
    u"kv.toolbar.mini2.fill.clr", u"kv.tabbar.2.fill.clr", u"kv.tabbarbutton.2.divider.fill.clr",
    u"kv.tabbar.1.fill.clr", u"kv.tabbar.3.button.text.clr", u"kv.tabbarbutton.2.text.clr",
    u"kv.tabbarbutton.1.fill.clr", u"kv.tabbarbutton.3.divider.fill.clr", u"kv.tabbar.3.button.fill.clr",
    u"kv.tabbarbutton.3.fill.clr", u"kv.tabbarbutton.2.fill.clr", u"kv.tabbarbutton.1.divider.fill.clr",
    u"kv.tabbarbutton.1.divider.stroke.clr", u"kv.tabbardivider.stroke.clr", u"kv.tabbardivider.fill.clr",
    u"kv.selectorline.clr", u"kv.headercolumn.stroke.clr", u"kv.libraryselector.bk.clr",
    u"kv.divider.button.mini.trailing.clr", u"kv.divider.button.mini.leading.clr", u"kv.divider.menu.clr",
    u"kv.divider.button.trailing.clr", u"kv.divider.button.leading.clr", u"kv.gutter.stroke.vert.clr",
    u"kv.gutter.progress.clr", u"kv.gutter.stroke.clr", u"kv.gutter.fill.vert.clr", u"kv.gutter.fill.clr",
    u"kv.gutter.progress.inactive.clr", u"kv.gutter.progress.highlight.clr", u"kv.button.player.fill.clr",
    u"kv.button.player.stroke.clr", u"kv.button.player.border.clr", u"kv.button.thumb.fill.clr",
    u"kv.menugutter.fill.clr", u"kv.menuview.fill.clr", u"kv.menuview.stroke.clr", u"kv.menuitem.text.clr",
    u"kv.menuitem.fill.clr", u"kv.spindial.border.outer.clr", u"kv.spindial.fill.clr",
    u"kv.spindial.border.inner.clr", u"kv.spindial.fill.arc.clr", u"kv.cancel.button.circle.norm.clr",
    u"kv.cancel.button.x.norm.clr", u"kv.cancel.button.x.hot.clr", u"kv.cancel.button.circle.hot.clr",
};

// Searched by the same lookup key form as the colours above: UTF-16 literals, which outlive every
// user, so callers may keep the pointers. Neither array states its length; it follows from the
// entries, and the scheme switch test copies both whole with std::begin and std::end, so adding or
// removing a name needs no count changed elsewhere. The names are plain text to the compiler, and
// a misspelt one still builds. Marking the arrays inline gives one shared object for the program
// instead of one copy for each source that includes the header.
inline const char16_t* const KitPictureNames[] = {u"kv.cancelbutton.img", u"kv.searchbutton.img", u"kv.locatorbutton.img",
                                           u"kv.dropdownsmallbutton.img", u"kv.syncbutton.img"};

}  // namespace lmrtest
